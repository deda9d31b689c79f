// cfg.h -- configuration scripts: a text file of expressions and name = expression
// assignments to registry variables, run silently through the evaluator.
#pragma once

namespace grapher {

enum { CFG_PARTSIZE = 1024 };  // a line's name part and value part, each with its zero

// Runs the script at path.  -1 when the file cannot be opened; otherwise the number
// (from 1) of the last line that failed, 0 when none did.  A part longer than 1023
// characters fails its line; the rest of that line is read and dropped.
int Cfg_Exec(const char *path);

}  // namespace grapher
