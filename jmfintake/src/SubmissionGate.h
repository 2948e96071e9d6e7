#pragma once

// A seam for tests that stop a submission at a named point (to kill the
// process there, or to look at the job database meanwhile). Off unless the
// environment variable "JDFSVC_SUBMISSION_GATES" names a folder; then a
// submission that reaches a point while a file of the point's name exists
// in that folder writes "<point>.reached" there and waits until the file is
// removed. The points, in a submission's order: "before-rows",
// "between-rows", "after-rows" (written, not committed), "after-commit".
void PassSubmissionGate(const char* point);
