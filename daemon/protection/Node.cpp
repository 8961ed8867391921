/*
 * Walks the search tree in a loop; an empty tree answers -1, so nothing matches without endings.
 */
#include "Node.h"

int Node::Compare(const FileRef&, int) const {
    return 0;
}

int Node::TreeLookUp(const Node* root, const FileRef& path, int index) {
    int answer = -1;
    for (const Node* node = root; node;) {
        answer = node->Compare(path, index);
        if (answer == 0)
            return 0;
        node = answer < 0 ? node->LChild() : node->RChild();
    }
    return answer;
}
