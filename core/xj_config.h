// The serial settings in "xj.cfg": port, speed, parity and data bits, checked and turned into the
// serial kit's codes; for ports 3 and 4 also the port's interrupt line and base address, handed to
// the kit.
#pragma once

#include <cstdint>
#include <string>

// The settings, with their values when no file is read (already the kit's codes).
extern int16_t port;
extern int16_t speed;
extern int16_t parity;
extern int16_t databits;

// Reads "xj.cfg" from the current directory. Returns, or ends the program with status 1 after one
// "Error: ..." line on standard output when the file holds a value it rejects or is a folder.
void ReadConfig();
// ReadConfig for a line that is a serial device; for any other line (TCP, a program, a recording)
// the file's serial settings mean nothing, so a file that ReadConfig would reject is said in one
// line on standard error and the settings keep their values without it.
void ReadConfigIfNeeded(bool device_line);

namespace config {

// What reading a configuration text comes to: the four settings, the resources for ports 3 and 4,
// or the message that rejects it. ReadConfig is this plus the file, the kit and the exit.
struct Outcome {
  int16_t port = 2;
  int16_t speed = 9600;
  int16_t parity = 0;
  int16_t databits = 3;
  bool port_change = false;  // _portchg is to be called with the three values below
  unsigned base = 0;
  unsigned char mask = 0;
  unsigned char vector = 0;
  std::string error;  // empty when the settings are good
};

Outcome ReadSettings(const std::string& text);
// The file "xj.cfg" read: the defaults without one (or one that cannot be opened).
Outcome ReadFile();

}  // namespace config
