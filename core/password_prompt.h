// The server asking for a password: while the last text it sent ends with "password: " (as qsrv
// asks for a registered name's), what the user types is shown as stars, in terminal mode and in
// client mode alike, until Enter sends it. What is sent is the line as typed.
#pragma once

#include <string_view>

namespace password_prompt {

// Every byte received, in the order it came (terminal mode's and client mode's readers both).
void NoteReceived(char c);
// The same for a run of bytes, in one call.
void NoteReceived(std::string_view bytes);
// Whether the line being typed is shown as stars: once a key is typed while the password is asked
// for, the rest of the line is too, whatever the server sends meanwhile.
bool MaskTyped();
// Whether the line being typed is already shown as stars, for drawing it again.
bool Masked();
// Enter has sent the line: the question is answered, and the next line shows as typed.
void LineSent();
// As at program start.
void Reset();

}  // namespace password_prompt
