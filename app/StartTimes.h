// The window's start timeline: with KAMPLO_START_TIMES=1 in its environment, the program writes
// each step of its start to stderr as "kamplo-ic-test: start: MS STEP", MS on the monotonic
// clock from main's first line, after one line that gives that line's own time on the monotonic
// clock (scripts/bench-window.sh shows them beside the time to the mapped window). Without it
// nothing is written and no step is observed.
#pragma once

// Main's first line: the timeline's zero.
void MarkMainEntered();

// Writes the steps from now on, when the environment asks for them.
void TellStartStepsWhenAsked();
