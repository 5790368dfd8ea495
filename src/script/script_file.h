// The current script of the main interpreter: the file that owns its bytes and the code pointer
// every read goes through.
#pragma once
#include <cstdint>
#include <string>

#include "files/cfile.h"

namespace velmora {

// Owns the bytes of the current script (Size + 32 bytes, as CFile::Load gives them). The
// look-ahead copies it with CFile::CopyFrom.
extern CFile ScriptFile;
// The bytes of the current script, never null: an empty script while none is loaded.
extern const uint8_t* ScriptCode;
// The number of bytes at ScriptCode; every fetch, text scan and skip scan stays below it.
extern uint32_t ScriptCodeSize;

// "TAK\TAK%05d.BIN" for script n.
std::u16string ScriptPath(uint16_t n);

// Loads script n whole from ScriptArchiveName (a loose file first) into a new buffer and, on
// success, makes it the current script (ScriptFile and ScriptCode); the PC is left as it is. The
// script number is set first. On failure the previous bytes are released, ScriptCode points at
// an empty script, the failure is logged and TitleReturnRequest is set. 0 loaded, else the
// CFile::Load result.
int32_t LoadScriptFile(uint16_t n);

// Makes `size` bytes that the caller owns the current script, without a file (tests, fuzzing).
// The bytes must outlive their use; a later LoadScriptFile replaces them.
void UseScriptBuffer(const uint8_t* data, uint32_t size);

// Releases the current script (the main loop's end).
void CloseScriptFile();

}  // namespace velmora
