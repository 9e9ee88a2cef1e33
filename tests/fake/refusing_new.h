#pragma once
// Test seam: every program that links the fake has its global `operator new(size,
// std::nothrow)` replaced (tests/fake/refusing_new.cpp), so that a test can make each such
// allocation fail, as when memory runs out: the packet log's record buffers, the registry's
// entries. ResetFake lets them succeed again.

void RefuseNothrowNew(bool refuse);
