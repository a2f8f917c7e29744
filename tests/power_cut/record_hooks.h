#pragma once
// The recorder's entries for other stand-ins of the same C library functions: a program's own
// hook of unlink or unlinkat (the import tool's test build kills itself at a removal) ends in
// power_cut_unlinkat, so that the removal is still recorded; record_said.cpp's write hands what
// was written to power_cut_record_said.
extern "C" {
int power_cut_unlinkat(int dir, const char* name, int flags);
void power_cut_record_said(int fd, const void* bytes, long n);
}
