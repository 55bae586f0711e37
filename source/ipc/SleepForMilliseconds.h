#pragma once

namespace Brannor::Velk {

// Blocks until a steady-clock deadline of now + ms has passed; 0 or less returns at once.
void sleepForMilliseconds(int ms);

}  // namespace Brannor::Velk
