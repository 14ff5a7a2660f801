// The render-target stack both renderers keep in their drawing state: the current target and
// up to three saved ones (none: drawing goes to the window).
#pragma once

// The picture becomes current; the third saved target drops out.
template <typename Picture>
void pushRenderTarget(Picture* (&stack)[4], Picture* picture) {
    stack[3] = stack[2];
    stack[2] = stack[1];
    stack[1] = stack[0];
    stack[0] = picture;
}

// Takes the current target off; the saved ones move up.
template <typename Picture>
void popRenderTarget(Picture* (&stack)[4]) {
    stack[0] = stack[1];
    stack[1] = stack[2];
    stack[2] = stack[3];
    stack[3] = nullptr;
}

// After the current target ended: the outer target, taken off the stack so that beginning it
// again puts it back, or none when drawing returns to the window.
template <typename Picture>
Picture* popToOuterRenderTarget(Picture* (&stack)[4]) {
    popRenderTarget(stack);
    Picture* outer = stack[0];
    if (outer)
        popRenderTarget(stack);
    return outer;
}

// Removes every place of the picture; the targets below it move up.
template <typename Picture>
void removeRenderTarget(Picture* (&stack)[4], const Picture* picture) {
    int kept = 0;
    for (Picture* entry : stack)
        if (entry != picture)
            stack[kept++] = entry;
    while (kept < 4)
        stack[kept++] = nullptr;
}
