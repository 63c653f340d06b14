#pragma once

namespace quarn::base {

// Hands the heap's free pages back to the system. The allocator keeps what a closed window or a finished
// read freed for later use, which to the user looks as if the memory stayed taken; call it once a large
// owner is gone. Does nothing where the allocator cannot be asked.
void ReturnFreedMemory();

}  // namespace quarn::base
