// bmp.h -- 8-bit BMP files: surfaces and the palette from the archive, screenshots to disk.
#pragma once

#include "gfx/surf.h"
#include "sys/cf.h"

namespace grapher {

extern int vid_scrshootn;  // screenshots written

// No screenshots counted, as at program start.
void Bmp_ResetState();

// Loads an uncompressed 8-bit BMP entry, bottom-up or top-down (negative height), into *var
// (created when null; else the record gets a new pixel store).  1 loaded, 0 refused (no
// entry, bad signature, not 8 bits, width or height 0, width negative, either too large,
// pixel offset outside the entry, no room).
// Pixels a short entry does not supply are 0.
int Surf_LoadFromBMP(CFArchive *a, Surface **var, const char *name);
// Palette of a BMP entry (offset 54, blue-green-red-reserved, /4) into vid_pal.  1 / 0.
int Vid_LoadPalFromBMP(CFArchive *a, const char *name);
// Writes vid_buf to "screenshoot(YYYY-MM-DD HH-MM-SS).bmp" in the current directory and
// reports it on the console; when the file cannot be written reports that instead and
// counts nothing.  Returns the console print's result.
int Vid_PrintScr();

}  // namespace grapher
