// The render-target stack each renderer keeps in its drawing state: the current target and up
// to three saved ones (none current: drawing goes to the window).
#pragma once

class KGraphic;

class KRenderTargetStack {
public:
    // [0] the current target, [1..3] the saved ones, innermost first.
    KGraphic* operator[](int place) const { return entries[place]; }
    KGraphic* current() const { return entries[0]; }

    // The picture becomes current; the third saved target drops out.
    void push(KGraphic* picture) {
        entries[3] = entries[2];
        entries[2] = entries[1];
        entries[1] = entries[0];
        entries[0] = picture;
    }
    // Takes the current target off; the saved ones move up.
    void pop() {
        entries[0] = entries[1];
        entries[1] = entries[2];
        entries[2] = entries[3];
        entries[3] = nullptr;
    }
    // After the current target ended: the outer target, taken off the stack so that beginning
    // it again puts it back, or none when drawing returns to the window.
    KGraphic* popToOuter() {
        pop();
        KGraphic* outer = entries[0];
        if (outer)
            pop();
        return outer;
    }
    // Removes every place of the picture; the targets below it move up.
    void remove(const KGraphic* picture) {
        int kept = 0;
        for (KGraphic* entry : entries)
            if (entry != picture)
                entries[kept++] = entry;
        while (kept < 4)
            entries[kept++] = nullptr;
    }
    void clear() {
        for (KGraphic*& entry : entries)
            entry = nullptr;
    }

private:
    KGraphic* entries[4] = {};
};
