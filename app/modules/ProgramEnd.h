#pragma once

#include <functional>

namespace Zavo {

// Ends the clinic program: the event loop stops and the start-up code then closes the data
// files. Windows that end the program release their own views first.
void endProgram();

// Tests watch the end instead: while a handler is set it runs in place of stopping the loop.
void setProgramEndHandler(std::function<void()> handler);

} // namespace Zavo
