// Binding the message display into the interpreter, and the program's services into it.
#pragma once

namespace velmora {

// Installs the name and message block handlers, the message-window and full-screen text
// commands (opcodes 1, 37, 43, 44, 70-73, 84, 105-111), the reset hooks of the backlog and the
// button bar, and the backlog's measure and scene count. Call once at start-up (tests: again
// after ResetOpcodeTable).
void InstallMessageCommands();

// Binds the application's services: the message host over TheApp (mouse, text manager, sound,
// fades), the confirmation host (cursor and the in-window message box), and the button bar's
// cursor. They read TheApp when used, so this may run before TheApp exists. Once TheApp's window
// exists (at the latest with the first message) the in-window box also becomes the
// application's message-box provider, and a hook in front of the window's hooks asks the quit
// question on a close request (see SetCloseQuestionAdapter). RemoveAppMessageServices unbinds.
void InstallAppMessageServices();
void RemoveAppMessageServices();
// The quit question on a close request is asked by a window hook of the message code while the
// application's own close path asks none; switch it off once the application asks itself.
void SetCloseQuestionAdapter(bool on);

}  // namespace velmora
