/*
 * Checks small helpers around cJSON that turn its null results and wrong node types into
 * exceptions, along with the builder of an empty configuration document. Trees are made by parsing
 * or by the helpers and freed by the tests. Thrown errors are caught into a plain struct so that
 * code and text can be compared, and failing allocations are simulated through cJSON's global
 * hooks.
 */
#include "foundation/jsonutils/qzjsonconfig.h"
#include "foundation/jsonutils/qzjsonlh.h"

#include "foundation/qzerr/Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

// A parsed tree that is deleted with the test.
struct tTree {
    // cJSON_Parse returns null for a text it cannot read, and cJSON_Delete accepts null.
    explicit tTree(const char* a_pText) : node(cJSON_Parse(a_pText)) {}
    ~tTree() { cJSON_Delete(node); }
    cJSON* node;
};

// Makes cJSON's allocations fail after a number of successful ones while it lives.
class ScopedCJsonFailure {
public:
    // The hooks belong to the whole process, so two of these must not overlap: the second would
    // reset the count, and the first to end would restore the defaults for both.
    explicit ScopedCJsonFailure(int a_allowed) {
        s_allowed = a_allowed;
        cJSON_Hooks l_hooks = {&ScopedCJsonFailure::allocate, &std::free};
        cJSON_InitHooks(&l_hooks);
    }
    ~ScopedCJsonFailure() { cJSON_InitHooks(nullptr); }

private:
    // With 2 allowed, two calls succeed and the later ones fail, since the count keeps falling
    // below zero. Blocks come from malloc, so they may also be freed after the default hooks are
    // back.
    static void* allocate(size_t a_size) { return s_allowed-- > 0 ? std::malloc(a_size) : nullptr; }
    static inline int s_allowed = 0;
};

// The code, error constant and line a qzerr::Exception carries.
struct tRaised {
    int32_t code = 0;
    std::string text;
};

// Returns code 0 and an empty text when nothing is thrown. Exceptions of other types pass through
// and fail the test.
template <typename tCall> tRaised raised(tCall a_call) {
    try {
        a_call();
    } catch (const qzerr::Exception& l_exception) {
        return {l_exception.status().code, l_exception.what()};
    }
    return {};
}

std::string locationText(const char* a_pConstant, int a_line) {
    // The line number is part of the text, so moving the throwing line in qzjsonlh.cpp changes
    // what is expected here.
    return std::string("{\"error_constant\":\"") + a_pConstant +
           "\",\"file\":\"foundation/jsonutils/qzjsonlh.cpp\",\"line\":" + std::to_string(a_line) +
           ",\"component\":\"vorbex\"}";
}

TEST(JsonHelpers, RequireObject) {
    tTree l_object("{\"a\":1}");
    EXPECT_NO_THROW(qzjsonlh::requireObject(l_object.node));
    // Valid JSON of other kinds, among them a string that merely looks like an object.
    for (const char* l_text : {"[1,2]", "1", "\"{}\"", "null"}) {
        tTree l_tree(l_text);
        ASSERT_NE(l_tree.node, nullptr);
        const tRaised l_raised = raised([&] { qzjsonlh::requireObject(l_tree.node); });
        EXPECT_EQ(l_raised.code, -52004) << l_text;
        EXPECT_EQ(l_raised.text, locationText("jsonErrorsNotAnObject", 78)) << l_text;
    }
    EXPECT_EQ(raised([] { qzjsonlh::requireObject(nullptr); }).code, -52004);
}

TEST(JsonHelpers, GetObjectItem) {
    tTree l_tree("{\"Devices\":{\"x\":1},\"version\":2}");
    cJSON* l_pDevices = qzjsonlh::getObjectItem(l_tree.node, "devices");
    ASSERT_NE(l_pDevices, nullptr);
    EXPECT_TRUE(cJSON_IsObject(l_pDevices)) << "found by a name differing in case";
    EXPECT_EQ(qzjsonlh::getObjectItem(l_tree.node, "VERSION")->valueint, 2);

    const tRaised l_missing = raised([&] { qzjsonlh::getObjectItem(l_tree.node, "alias"); });
    EXPECT_EQ(l_missing.code, -52006);
    EXPECT_EQ(l_missing.text, locationText("jsonErrorsObjectItemNotFound", 92));

    // The element inside has the wanted name, but the node asked is an array, so the type error
    // comes rather than the one for a missing item.
    tTree l_array("[{\"devices\":1}]");
    EXPECT_EQ(raised([&] { qzjsonlh::getObjectItem(l_array.node, "devices"); }).code, -52004);
}

TEST(JsonHelpers, NewDocumentPrintsItsMembersInOrder) {
    cJSON* l_pDocument = qzjsonconfig::NewDocument();
    ASSERT_NE(l_pDocument, nullptr);
    EXPECT_EQ(
        qzjsonlh::printFormatted(l_pDocument),
        "{\n\t\"version\":\t1,\n\t\"oldest_compatible_version\":\t1,\n\t\"devices\":\t{\n\t}\n}");
    qzjsonlh::deleteTree(l_pDocument);
    // deleteTree also clears the caller's pointer, which makes the second call below harmless.
    EXPECT_EQ(l_pDocument, nullptr);
    qzjsonlh::deleteTree(l_pDocument);
}

TEST(JsonHelpers, AllocationFailuresThrowBadAlloc) {
    // The skeleton takes seven allocations (three nodes with their names, one more node);
    // failing each in turn must leak nothing.
    for (int l_allowed = 0; l_allowed < 7; ++l_allowed) {
        ScopedCJsonFailure l_failure(l_allowed);
        EXPECT_THROW(qzjsonconfig::NewDocument(), std::bad_alloc) << l_allowed;
    }
    {
        // Exactly seven allocations are enough, which confirms the bound of the loop above.
        ScopedCJsonFailure l_failure(7);
        cJSON* l_pDocument = qzjsonconfig::NewDocument();
        EXPECT_NE(l_pDocument, nullptr);
        qzjsonlh::deleteTree(l_pDocument);
    }
    {
        ScopedCJsonFailure l_failure(0);
        EXPECT_THROW(qzjsonlh::createObject(), std::bad_alloc);
    }
    // Created under the default hooks, so that in the next block only the printing can run out of
    // memory.
    cJSON* l_pObject = qzjsonlh::createObject();
    {
        ScopedCJsonFailure l_failure(0);
        EXPECT_THROW(qzjsonlh::printFormatted(l_pObject), std::bad_alloc);
    }
    qzjsonlh::deleteTree(l_pObject);
}

} // namespace
