// Binding the message display into the interpreter, and the program's services into it.
#pragma once

namespace velmora {

// Installs the name and message block handlers, the message-window and full-screen text
// commands (opcodes 1, 37, 43, 44, 70-73, 84, 105-111), the reset hooks of the backlog and the
// button bar, and the backlog's measure and scene count. Call once at start-up (tests: again
// after ResetOpcodeTable).
void InstallMessageCommands();

// Binds the application's services: the message host over TheApp (mouse, text manager, sound,
// fades), the confirmation host (cursor and TheApp's message box), the button bar's cursor, and
// the in-window message box as the application's message-box provider. Call once TheApp exists
// (before or after its window is made); RemoveAppMessageServices unbinds them.
void InstallAppMessageServices();
void RemoveAppMessageServices();

}  // namespace velmora
