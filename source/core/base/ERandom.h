// Random integers from the platform's generator.
#pragma once

// A random integer from min to max. max comes out with 0.95 of the chance of each other value.
int randomInt(int min, int max);
