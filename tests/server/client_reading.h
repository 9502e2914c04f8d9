// How the client reads a server line: its first word, fixed offsets and the scan formats it
// uses, kept here so tests can check that every line qsrv sends is read as meant.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace qsrv {

struct ClientReading {
  char form = 'S';  // 'A' replay ... 'I' prompt, as the client names them; 'S' shown text
  int game = 0;
  std::string red, black, word, move;
  int moves = 0, red_time = 0, black_time = 0, increment = 0, red_rating = 0, black_rating = 0;
  int fields = 0;  // how many fields the form's own scan filled
  // The line fits the client's collector (a longer one may reach it in pieces), each word
  // its field, and each number its 16-bit integer.
  bool fits = true;
};

namespace client_reading_detail {

constexpr size_t kLineCapacity = 179;
constexpr size_t kNameCapacity = 19;
constexpr size_t kStrCapacity = 9;
constexpr size_t kNodeCapacity = 5;

inline bool Fits(const ClientReading& r, size_t line_size) {
  const bool numbers_fit = [&] {
    for (int n :
         {r.game, r.moves, r.red_time, r.black_time, r.increment, r.red_rating, r.black_rating})
      if (n < -32768 || n > 32767) return false;
    return true;
  }();
  switch (r.form) {
    case 'A':
      return line_size <= kLineCapacity && r.move.size() <= kNodeCapacity;
    case 'C':
    case 'E':
    case 'F':
    case 'G':
      return line_size <= kLineCapacity && numbers_fit && r.red.size() <= kNameCapacity &&
             r.black.size() <= kNameCapacity && r.word.size() <= kStrCapacity &&
             r.move.size() <= kNodeCapacity;
    case 'D':
      return line_size <= kLineCapacity && numbers_fit && r.red.size() <= kNameCapacity &&
             r.black.size() <= kNameCapacity;
    default:
      return line_size <= kLineCapacity;
  }
}

}  // namespace client_reading_detail

inline ClientReading ReadAsClientUnchecked(const std::string& line);

inline ClientReading ReadAsClient(const std::string& line) {
  ClientReading r = ReadAsClientUnchecked(line);
  r.fits = client_reading_detail::Fits(r, line.size());
  return r;
}

inline ClientReading ReadAsClientUnchecked(const std::string& line) {
  ClientReading r;
  char key[256] = "", str[256] = "", a[256] = "", b[256] = "", node[256] = "";
  int count = 0;
  if (!line.empty() && line[0] == '(') {
    r.form = 'A';
    r.fields = std::sscanf(line.c_str(), "%255s %255s", key, node);
    r.move = node;
    return r;
  }
  if (std::sscanf(line.c_str(), "%255s", key) != 1) return r;
  const std::string keystr = key;
  if (keystr == "Game" && line.size() > 5) {
    const char* from6 = line.c_str() + 5;
    if (std::sscanf(from6, "%255s", str) == 1 && std::string(str) == "saved") {
      r.form = 'B';
      return r;
    }
    if (!std::isdigit(static_cast<unsigned char>(line[5]))) return r;
    str[0] = 0;
    std::sscanf(from6, "%d %255s %*s %255s %n%255s", &r.game, a, b, &count, str);
    r.red = a, r.black = b, r.word = str;
    if (r.word == "created.") {
      r.form = 'C';
      const char* at = std::strstr(line.c_str(), "created.") + 9;
      r.fields = std::sscanf(at, "%d %255s %d %d %d %d %d", &r.moves, node, &r.red_time,
                             &r.black_time, &r.increment, &r.red_rating, &r.black_rating);
      r.move = node;
    } else if (str[0] == 'R' || str[0] == 'B') {
      r.form = 'D';
      r.word = from6 + count;  // the result text, to the end of the line
    } else if (std::isdigit(static_cast<unsigned char>(str[0]))) {
      r.form = 'E';
      r.fields = std::sscanf(from6, "%d %*s %*s %*s %*d %255s %d %d", &r.moves, node, &r.red_time,
                             &r.black_time);
      r.moves = std::atoi(str);
      r.move = node;
    }
    return r;
  }
  if (keystr == "observe:" && line.size() > 14) {
    if (std::sscanf(line.c_str() + 9, "%255s", key) != 1 || std::string(key) != "Game") return r;
    std::sscanf(line.c_str() + 14, "%d %255s %*s %255s %255s", &r.game, a, b, str);
    r.red = a, r.black = b, r.word = str;
    if (r.word == "removed") r.form = 'F';
    if (r.word == "added") {
      r.form = 'G';
      const char* list = std::strstr(line.c_str(), "list.");
      if (!list) return r;
      r.fields = std::sscanf(list + 6, "%d %255s %d %d %d %d %d", &r.moves, node, &r.red_time,
                             &r.black_time, &r.increment, &r.red_rating, &r.black_rating);
      r.move = node;
    }
    return r;
  }
  if (keystr == "look:" && line.size() > 6) {
    if (std::sscanf(line.c_str() + 6, "%255s", str) == 1 && std::string(str) == "Game:") {
      r.form = 'H';
      const std::string names = line.substr(12);
      const size_t dot = names.find('.');
      r.red = names.substr(0, dot);
      const size_t dot2 = names.find('.', dot + 1);
      r.black = names.substr(dot + 1, dot2 - dot - 1);
    }
    return r;
  }
  if (line == "QSRV% " || keystr == "QSRV%") r.form = 'I';
  return r;
}

}  // namespace qsrv
