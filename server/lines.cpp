#include "server/lines.h"

namespace qsrv {
namespace {

std::string Header(const GameHeader& h) {
  return "Game " + std::to_string(h.number) + " " + h.red + " - " + h.black;
}

std::string StateFields(const GameHeader& h, const GameState& s) {
  return std::to_string(s.moves) + " " + s.last_move + " " + std::to_string(s.red_seconds) + " " +
         std::to_string(s.black_seconds) + " " + std::to_string(s.increment_seconds) + " " +
         std::to_string(h.red_rating) + " " + std::to_string(h.black_rating);
}

}  // namespace

std::string CreatedLine(const GameHeader& h, const GameState& s) {
  return Header(h) + " created. " + StateFields(h, s);
}

std::string MoveLine(const GameHeader& h, int move_number, std::string_view move_text,
                     int red_seconds, int black_seconds) {
  return Header(h) + " " + std::to_string(move_number) + " " + std::string(move_text) + " " +
         std::to_string(red_seconds) + " " + std::to_string(black_seconds);
}

std::string ResultLine(const GameHeader& h, std::string_view result_text) {
  return Header(h) + " " + std::string(result_text);
}

std::string ObserveAddedLine(const GameHeader& h, const GameState& s) {
  return "observe: " + Header(h) + " added to observation list. " + StateFields(h, s);
}

std::string ObserveRemovedLine(const GameHeader& h) {
  return "observe: " + Header(h) + " removed from observation list.";
}

std::string ReplayLine(int number, std::string_view move_text) {
  std::string line = "(";
  line += std::to_string(number);
  line += ") ";
  line += move_text;
  return line;
}

std::string LookLine(std::string_view red, std::string_view black) {
  return "look: Game: " + std::string(red) + "." + std::string(black) + ".";
}

}  // namespace qsrv
