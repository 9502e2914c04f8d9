// Sending a line to the server whole or not at all, and the words for when it could not go: every
// sender of the client (the two command lines, a move, the commands client mode sends itself) goes
// through here, so that nothing it sends is ever cut or spliced into the next line.
#pragma once

#include <optional>
#include <string>

// Queues all `length` bytes on the configured port, or none; when none, why, in words for the
// user that a screen puts after its own marker ("not sent: the line to the server is down").
std::optional<std::string> SendWhole(const char* bytes, int length);
