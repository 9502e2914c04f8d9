/*
 * Joins a game's fields into single lines of text. Lines about a numbered game start with Header,
 * and those that show its whole state end with StateFields, so a change in either helper reaches
 * every line built on it. Field order and blanks are part of the form the client reads.
 */
#include "server/lines.h"

namespace qsrv {
namespace {

std::string Header(const GameHeader& header) {
  return "Game " + std::to_string(header.number) + " " + header.red + " - " + header.black;
}

// Seven fields with one blank between them. Before the first move last_move is "-", not empty,
// which keeps the count: "0 - 300 300 5 1500 1400".
std::string StateFields(const GameHeader& header, const GameState& state) {
  return std::to_string(state.moves) + " " + state.last_move + " " +
         std::to_string(state.red_seconds) + " " + std::to_string(state.black_seconds) + " " +
         std::to_string(state.increment_seconds) + " " + std::to_string(header.red_rating) + " " +
         std::to_string(header.black_rating);
}

}  // namespace

std::string CreatedLine(const GameHeader& header, const GameState& state) {
  return Header(header) + " created. " + StateFields(header, state);
}

// Move 5 gives the header, then "5", the move's text and both clocks in seconds, red first.
std::string MoveLine(const GameHeader& header, int move_number, std::string_view move_text,
                     int red_seconds, int black_seconds) {
  return Header(header) + " " + std::to_string(move_number) + " " + std::string(move_text) + " " +
         std::to_string(red_seconds) + " " + std::to_string(black_seconds);
}

std::string ResultLine(const GameHeader& header, std::string_view result_text) {
  return Header(header) + " " + std::string(result_text);
}

std::string ClocksLine(const GameHeader& header, bool stand, int red_seconds, int black_seconds) {
  return Header(header) + (stand ? " clocks stand " : " clocks run ") +
         std::to_string(red_seconds) + " " + std::to_string(black_seconds);
}

std::string ObserveAddedLine(const GameHeader& header, const GameState& state) {
  return "observe: " + Header(header) + " added to observation list. " + StateFields(header, state);
}

std::string ObserveRemovedLine(const GameHeader& header) {
  return "observe: " + Header(header) + " removed from observation list.";
}

std::string ReplayLine(int number, std::string_view move_text) {
  std::string line = "(";
  line += std::to_string(number);
  line += ") ";
  line += move_text;
  return line;
}

// Gives "look: Game: alice.bob."; Look turns dots inside names into blanks beforehand.
std::string LookLine(std::string_view red, std::string_view black) {
  return "look: Game: " + std::string(red) + "." + std::string(black) + ".";
}

}  // namespace qsrv
