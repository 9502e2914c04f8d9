// The server's text helpers for what users type and what the client reads: the numbers and names
// in commands, names fitted to the line forms, rows for the client's pane, and a line cut where the
// client would otherwise cut it itself. Nothing here knows about users or games.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qsrv {

// A whole decimal number from low to high, nothing else around it.
std::optional<int> ParseInt(std::string_view text, int low, int high);
// Minutes above 0 and up to max_minutes, as milliseconds. A fraction ("0.5") is allowed so that
// short games are possible; what does not come to a whole second is refused.
std::optional<int64_t> ParseMinutes(std::string_view text, int max_minutes);

// A name a user may log in with: 1 to 10 letters, digits or underscores, and none that would
// start a game line or pass for the engine.
bool IsValidUserName(std::string_view name);

// A stored player's name as one word of at most max_length characters for game lines, where a
// blank would end it and a "." could pass for the "list." that precedes the clocks.
std::string OneWordName(std::string name, size_t max_length);
// A stored player's name for a look line, which ends each name with a ".".
std::string DotsToBlanks(std::string name);

// The first character the text holds in UTF-8 (two to four bytes that form one), if any. The
// client shows the PC character set, where those bytes are other characters; a byte above 127
// that starts no such character is a PC character, as the client itself sends it.
std::optional<std::string_view> FirstUtf8Character(std::string_view text);

// A line of the help or a listing as rows of the client's pane (kClientPaneWidth), each further
// row indented by `indent` (at most half a row), so that an entry's rows stay together. A row
// ends at a blank, after a "," or ";" when that leaves it at least half full; a word longer
// than a row is cut.
std::vector<std::string> WrapForPane(std::string_view line, size_t indent);

// A line as the pieces the client reads whole: none longer than the client keeps, each further
// piece starting with the continuation marker, cut at a blank in the second half of a piece
// when there is one (that blank is dropped). Text a user chose must not become a game line
// where the client would have cut it.
std::vector<std::string> CutForClient(std::string_view line);

}  // namespace qsrv
