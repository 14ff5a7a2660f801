// How deep the elements of a parsed XML document lie. Readers of documents that the game writes
// refuse one nested past what the game ever writes: printing a document indents each element
// by its depth, so a few megabytes of nesting would print as gigabytes.
#pragma once

#include <pugixml.hpp>

// True when an element lies more than levels below the node (its children lie one level
// below it). Walks the tree without recursion.
inline bool xmlNestedDeeperThan(const pugi::xml_node& top, int levels) {
    pugi::xml_node node = top.first_child();
    int depth = 1;
    while (node) {
        if (node.type() == pugi::node_element && depth > levels)
            return true;
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            depth++;
            continue;
        }
        while (node && node != top && !node.next_sibling()) {
            node = node.parent();
            depth--;
        }
        if (!node || node == top)
            break;
        node = node.next_sibling();
    }
    return false;
}
