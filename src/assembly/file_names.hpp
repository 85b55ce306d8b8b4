// The names of the files a run writes, where no option names another: for
// the writers, and for callers that read the files after a run.
#pragma once

namespace strandor {

// The coordinate file (an output option names another).
inline constexpr const char* kCoordinateFileName = "allatoms.pdb";
// The report file.
inline constexpr const char* kReportFileName = "double.hlx";

}  // namespace strandor
