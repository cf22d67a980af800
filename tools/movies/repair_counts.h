// The last steps of a repair, on the repaired file itself: the standard
// indexes a writer that stopped in a later form did not write, and the frame
// counts set to what the file holds, so that players show its duration
// rather than what the writer planned.
//
//   field                      lowered, where it claims more, to
//   avih  16  dwTotalFrames    the first video stream's frames in the first
//                              form (OpenDML: the whole file's are dmlh's)
//   strh  32  dwLength         the stream's units in every form: its frames
//                              (video), its bytes over dwSampleSize (44) where
//                              that is set, its chunks otherwise
//   dmlh   0  dwTotalFrames    the first video stream's frames in every form,
//                              where there is a dmlh
//
// The standard indexes ("ix##", movies/avi_forms.h; written as this
// library's writer writes them: one per stream and kind of chunk, no key
// frame flag) go at the end of the last form's movie list, where it ends
// the file; the sizes of the list and the form grow by them.
#pragma once

#include <string>
#include <vector>

#include "support/atomic_output.h"

namespace zebavi::tool {

// Adds the standard indexes when the last of several forms has none, then
// sets the counts; appends a line to `changes` for each change. The output
// is seekable and holds the repaired file whole.
void SettleIndexesAndCounts(AtomicOutput& output, std::vector<std::string>* changes);

} // namespace zebavi::tool
