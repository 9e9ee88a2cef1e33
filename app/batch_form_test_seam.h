#pragma once
// Test seam: the batch form's memory of the last batch of a run (its first address and user
// name) forgotten, as at the program's start, for a test binary that runs the program many
// times. The product never includes this header outside app/batch_form.cpp.

void ForgetLastBatchFields();
