// The data tree: nodes addressed by a URI "scheme://path", each scheme served by a registered
// handler. "reg://", "reg32://" and "reg64://" are the registry in its native, 32-bit and
// 64-bit views (tRegistryManager.h). Every operation reports into a JSON status, with a
// "qztramel_debug" detail object, and does nothing once the status holds an error.
#pragma once

#include "foundation/datatree/tAttributeValue.h"
#include "foundation/status/tQzJsonStatus.h"

#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000 {

class iDataTreeManager {
public:
    // A scheme's handler. It links itself at the head of the process-wide list when it is made
    // and unlinks itself when it is destroyed; the list is searched from its head.
    class iHandlerRegistration {
    public:
        // a_pScheme includes "://" and outlives the registration.
        explicit iHandlerRegistration(const char* a_pScheme);
        iHandlerRegistration(const iHandlerRegistration&) = delete;
        iHandlerRegistration& operator=(const iHandlerRegistration&) = delete;
        virtual ~iHandlerRegistration();

        // A new node for the path after the scheme, or null.
        virtual iDataTreeManager* createManager(const std::string& a_rPath,
                                                tQzJsonStatus* a_pStatus) = 0;

        const char* scheme() const { return m_pScheme; }
        iHandlerRegistration* next() const { return m_pNext; }
        static iHandlerRegistration* first();

    private:
        iHandlerRegistration* m_pNext;
        const char* m_pScheme;
    };

    // A new node for the URI, which the caller releases; null on failure (-26657 when the URI
    // has no "://" or no handler serves its scheme; schemes are case-sensitive).
    static iDataTreeManager* open(const std::string& a_rUri, tQzJsonStatus* a_pStatus);

    // Destroys the node.
    virtual void release() = 0;
    // A copy of the attribute of exactly that name; an empty text attribute when there is none.
    virtual tAttributeValue getAttribute(const std::string& a_rName, tQzJsonStatus* a_pStatus) = 0;
    // A new node for the child, which the caller releases; null when it cannot be opened.
    virtual iDataTreeManager* getChild(const std::string& a_rName, tQzJsonStatus* a_pStatus) = 0;
    virtual std::vector<std::string> getChildNames(tQzJsonStatus* a_pStatus) = 0;
    // In byte order of the names.
    virtual std::vector<std::string> getAttributeNames(tQzJsonStatus* a_pStatus) = 0;
    virtual ~iDataTreeManager() = default;
};

// Releases a node; a null node is left alone.
inline void release(iDataTreeManager* a_pNode) {
    if (a_pNode != nullptr) {
        a_pNode->release();
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000
