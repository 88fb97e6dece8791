// How every program puts its program-wide state back before a run.
#pragma once

#include <new>

namespace common {

// Makes state a default-built State again: the old one is destroyed, so its
// members close and free what they hold, and a new one is built in its
// place. The same as `state = State()`, and it also serves states that hold
// members which cannot be assigned, such as common::OutFile.
template <typename State>
void ResetState(State& state) {
  state.~State();
  new (&state) State();
}

}  // namespace common
