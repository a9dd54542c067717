// Fuzzes the ini reader under both name rules: every section and tag is found again by its own
// name, the writer accepts what was read, a document read back from its own text writes the
// same text again, and its text, in one piece or split under a short line limit, reads back as
// the document wherever the format can say it.
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "fuzz/fuzzIni.h"
#include "fuzz/fuzzSeeds.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

const std::string_view kSeeds[] = {
    "\xEF\xBB\xBF[Chassis]\r\nVendor = \"Carvell\"\r\nSlotList = \"1,2,3\"\r\n\r\n[Other]\r\n"sv,
    "[A]\nText Line0001=abc\nText Line0002=def\nText Line0001=x\nNote Line1=\" q \"\n"sv,
    "; comment\nk=before\n[ Main ]\n  key name = v ; not a comment\n[main]\nKEY=\"\"\n[\n[]\n"sv,
    "[A]\rk=1\n\rl=2\0m=3\r\n[(null)]\nn=4\n[B] tail\nX Line99999999999=5\nY Line0=6\n"sv,
    "\xFF\xFE[\0A\0]\0"sv,
    "[S]\nY=1\nY Line1=2\nA Line1=a\nB Line7=b\n=v\nno equals\n\"=\"\n"sv,
    "[A]\0k=1\0[B]\0"sv,
    "[Long]\nText=one two  three   four\tfive six seven eight nine ten eleven twelve\n"
    "Quoted=\"a\" \"b\" \"c\" \"d\" \"e\" \"f\" \"g\" \"h\" \"i\" \"j\" \"k\" \"l\" \"m\" \"n\"\n"sv,
};

struct tDisposer {
    void operator()(tQzIniDocument* a_pDocument) const { qzIniDispose(a_pDocument); }
};
using tDocument = std::unique_ptr<tQzIniDocument, tDisposer>;

tDocument read(const char* a_pData, size_t a_size, bool a_caseSensitive, int32_t& a_rResult) {
    tDocument l_document(qzIniNew(0));
    if (!l_document) {
        std::abort();
    }
    l_document->caseSensitiveNames = a_caseSensitive ? TRUE : FALSE;
    l_document->lineLimit = kQzIniNoLineLimit;
    // fmemopen wants room for at least one byte.
    std::unique_ptr<char[]> l_copy(new char[a_size + 1]);
    std::memcpy(l_copy.get(), a_pData, a_size);
    FILE* const l_pStream = fmemopen(l_copy.get(), a_size, "rb");
    if (l_pStream == nullptr) {
        std::abort();
    }
    a_rResult = qzIniReadFromStream(l_document.get(), l_pStream);
    std::fclose(l_pStream);
    return l_document;
}

std::string write(tQzIniDocument* a_pDocument) {
    char* l_pBuffer = nullptr;
    size_t l_size = 0;
    FILE* const l_pStream = open_memstream(&l_pBuffer, &l_size);
    if (l_pStream == nullptr || qzIniWriteToStream(a_pDocument, l_pStream) != 0) {
        std::abort();
    }
    std::fclose(l_pStream);
    std::string l_text(l_pBuffer, l_size);
    std::free(l_pBuffer);
    return l_text;
}

void findEverything(tQzIniDocument* a_pDocument) {
    const bool l_caseSensitive = a_pDocument->caseSensitiveNames != FALSE;
    for (tQzIniSection* const l_pSection : a_pDocument->sections) {
        const tQzIniSection* const l_pFound = qzIniFindSection(a_pDocument, l_pSection->name);
        if (l_pFound == nullptr ||
            !qzini::sameName(qzini::nameOf(l_pFound), qzini::nameOf(l_pSection), l_caseSensitive)) {
            std::abort();
        }
        for (tQzIniTag* const l_pTag : l_pSection->tags) {
            const tQzIniTag* const l_pTagFound =
                qzIniFindTag(l_pSection, a_pDocument->caseSensitiveNames, l_pTag->name);
            if (l_pTagFound == nullptr ||
                !qzini::sameName(qzini::nameOf(l_pTagFound), qzini::nameOf(l_pTag),
                                 l_caseSensitive)) {
                std::abort();
            }
        }
    }
}

// The text under a line limit of 40 and the writer's result; the limit is taken off again.
int32_t writeSplit(tQzIniDocument* a_pDocument, std::string& a_rText) {
    a_pDocument->lineLimit = 40;
    char* l_pBuffer = nullptr;
    size_t l_size = 0;
    FILE* const l_pStream = open_memstream(&l_pBuffer, &l_size);
    if (l_pStream == nullptr) {
        std::abort();
    }
    const int32_t l_result = qzIniWriteToStream(a_pDocument, l_pStream);
    std::fclose(l_pStream);
    a_rText.assign(l_pBuffer, l_size);
    std::free(l_pBuffer);
    a_pDocument->lineLimit = kQzIniNoLineLimit;
    return l_result;
}

bool sameContent(tQzIniDocument* a_pLeft, tQzIniDocument* a_pRight) {
    if (a_pLeft->sections.size() != a_pRight->sections.size()) {
        return false;
    }
    for (size_t l_s = 0; l_s < a_pLeft->sections.size(); ++l_s) {
        const tQzIniSection* const l_pLeft = a_pLeft->sections[l_s];
        const tQzIniSection* const l_pRight = a_pRight->sections[l_s];
        if (qzini::nameOf(l_pLeft) != qzini::nameOf(l_pRight) ||
            l_pLeft->tags.size() != l_pRight->tags.size()) {
            return false;
        }
        for (size_t l_t = 0; l_t < l_pLeft->tags.size(); ++l_t) {
            const tQzIniTag* const l_pTag = l_pLeft->tags[l_t];
            const tQzIniTag* const l_pOther = l_pRight->tags[l_t];
            if (qzini::nameOf(l_pTag) != qzini::nameOf(l_pOther) ||
                std::string_view(l_pTag->value, l_pTag->valueLength) !=
                    std::string_view(l_pOther->value, l_pOther->valueLength)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    const char* const l_pData = reinterpret_cast<const char*>(a_data);
    for (const bool l_caseSensitive : {false, true}) {
        int32_t l_result = 0;
        tDocument l_first = read(l_pData, a_size, l_caseSensitive, l_result);
        if (l_result != 0 && l_result != kQzIniUnicodeFile) {
            std::abort();
        }
        findEverything(l_first.get());
        const std::string l_text = write(l_first.get());

        // Splitting at a short limit either works or stops at a name too long for it. Either
        // text reads back as the document, where nothing is merged or renamed on the way.
        std::string l_splitText;
        const int32_t l_split = writeSplit(l_first.get(), l_splitText);
        if (l_split != 0 && l_split != kQzIniNameTooLong) {
            std::abort();
        }
        if (qzfuzz::readsBackAsIs(l_first.get())) {
            for (const std::string* l_pText : {&l_text, l_split == 0 ? &l_splitText : &l_text}) {
                tDocument l_back =
                    read(l_pText->data(), l_pText->size(), l_caseSensitive, l_result);
                if (l_result != 0 || !sameContent(l_first.get(), l_back.get())) {
                    std::abort();
                }
            }
        }

        // Reading merges what the first document may hold twice; after that it is stable.
        tDocument l_second = read(l_text.data(), l_text.size(), l_caseSensitive, l_result);
        if (l_result != 0) {
            std::abort();
        }
        findEverything(l_second.get());
        const std::string l_again = write(l_second.get());
        tDocument l_third = read(l_again.data(), l_again.size(), l_caseSensitive, l_result);
        if (l_result != 0 || write(l_third.get()) != l_again) {
            std::abort();
        }
    }
    return 0;
}
