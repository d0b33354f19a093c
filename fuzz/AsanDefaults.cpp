// ASan keeps the stack of every allocation and free for the life of the
// process, one copy per distinct stack. Its fast unwinder follows frame
// pointers, which the system's Qt libraries do not keep, so a stack that
// passes through Qt (every QString allocation does) picks up whatever the
// stack held there and is new nearly every time: about 1 KB more per input,
// and a long run ended at libFuzzer's 2 GB limit after some 1.7 million
// inputs. The first two frames are still read right, and the set of those
// stays small. The environment's ASAN_OPTIONS overrides this when whole
// stacks are wanted for a saved input.
extern "C" const char* __asan_default_options() { return "malloc_context_size=2"; }
