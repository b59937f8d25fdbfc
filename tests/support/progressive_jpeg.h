// A real progressive JPEG of more scans than any encoder writes: the shape of an upload made to
// keep a decoder busy, each scan one more pass over the whole picture.
#pragma once

#include <string>

// A width × height colour JPEG whose every AC coefficient of every component comes in a scan of
// its own and is refined twice more: 568 scans, each valid.
std::string jpegOfManyScans(int width, int height);
