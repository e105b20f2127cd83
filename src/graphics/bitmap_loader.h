// The bitmap table's side of the image loaders: a record's source file read
// into its pixels and/or textures, and its pixels written to a file.
//
// Usage (under the record's busy flag):
//   ZTGraphics::LoadRecordSource(record, keep_pixels, upload);
//   ZTGraphics::SaveRecordPixels(record, "user://shot.png");
// A sequence (numbered frames or a BMS) fills record.frames; the record then
// shows one frame (SetBitmapFrame), borrowing that frame's pixels and texture.
// Threads: upload only where textures may be made; the rest any.
#pragma once
#include <string>

#include "graphics/bitmap_table.h"

namespace ZTGraphics {

// Replaces the record's pixels, textures and frames with what its source
// holds. False (after the loader's popup) leaves the record without either.
bool LoadRecordSource(BitmapRecord &record, bool keep_pixels, bool upload);

// Writes the record's pixels; the format comes from the path's extension.
bool SaveRecordPixels(const BitmapRecord &record, const std::string &path);

}  // namespace ZTGraphics
