#pragma once

namespace sorvandel::QuitSequence {

// What the program does once its event loop has quit, before anything of it is destroyed. Its windows
// leave the screen first, so that none stays there frozen while the rest waits. The pools then get
// ThreadPools::quitGrace to end their running work. A call that outlives the grace may be held in the
// kernel for good (a network server that stopped answering, whose calls even a kill does not end), and
// such a thread keeps the process, and every descriptor it has, alive: the connection to the display is
// closed, so that the display server drops the program's windows, grabs and selections, and the process
// ends without destructors, at once for its main thread and for the held threads whenever the kernel
// lets them go. Stored values are written when set, so nothing waits for the end.
//
// Returns only when every pool ended its work in time; the program then ends as usual. Main thread.
void leave(int exitCode);

} // namespace sorvandel::QuitSequence
