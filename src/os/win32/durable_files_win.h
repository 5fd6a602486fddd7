#pragma once

namespace norvan::win32 {

// File moves that survive a cut: each returns 0, or the system's error code.
// `from` takes the name `to` in one step, replacing what was there, written through to the disk.
unsigned long replaceFile(const wchar_t* from, const wchar_t* to);
// A second name for an existing file (a hard link); fails when `to` exists.
unsigned long linkFile(const wchar_t* existing, const wchar_t* to);
// Writes the file's data and metadata to the disk.
unsigned long syncFile(const wchar_t* path);

} // namespace norvan::win32
