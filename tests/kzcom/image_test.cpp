/*
 * Covers loading a firmware image from disk into memory and reading it back through the image
 * interface. The fixture owns one image and a temporary folder; tests write files there, load them
 * and compare the stored bytes. A successful load replaces the content, while a refused one must
 * leave the earlier bytes readable. Teardown expects the last Release to reach 0, which also
 * catches a reference leaked by a test.
 */
#include "kzcom/CkzSysBinaryImage.h"

#include "platform/utf.h"

#include "tests/support/ScopedTaskMemFailure.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using tImage = CQZComObject<CkzSysBinaryImage>;

class BinaryImageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(tImage::CreateInstance(&m_pImage), S_OK);
        m_pImage->AddRef();
    }
    void TearDown() override { EXPECT_EQ(m_pImage->Release(), 0u); }

    std::u16string write(const std::string& a_name, const std::string& a_content) {
        return qzplat::toUtf16(m_folder.write(a_name, a_content));
    }
    // Copies the content out and checks on the way that the data pointer is null exactly when the
    // size is 0. The copy stays valid after a later load.
    std::string bytes() {
        ULONG l_size = 99;
        BYTE* l_pData = nullptr;
        EXPECT_EQ(m_pImage->GetSize(&l_size), S_OK);
        EXPECT_EQ(m_pImage->GetData(&l_pData), S_OK);
        EXPECT_EQ(l_pData == nullptr, l_size == 0);
        return l_size == 0 ? std::string() : std::string(reinterpret_cast<char*>(l_pData), l_size);
    }

    qztest::TempFolder m_folder;
    tImage* m_pImage = nullptr;
};

TEST_F(BinaryImageTest, LoadsAWholeFile) {
    std::string l_content;
    // 70000 bytes exceed what a 16-bit size could hold. Steps of 7 pass through all 256 byte
    // values, zero included, so a load that stopped at a zero byte would be noticed.
    for (int l_i = 0; l_i < 70000; ++l_i) {
        l_content.push_back(static_cast<char>(l_i * 7));
    }
    ASSERT_EQ(m_pImage->LoadFromFile(write("fw.bin", l_content).c_str()), S_OK);
    EXPECT_EQ(bytes(), l_content);

    // A second load replaces the bytes.
    ASSERT_EQ(m_pImage->LoadFromFile(write("small.bin", "QZ").c_str()), S_OK);
    EXPECT_EQ(bytes(), "QZ");
}

TEST_F(BinaryImageTest, RefusedFilesLeaveTheBytes) {
    ASSERT_EQ(m_pImage->LoadFromFile(write("kept.bin", "kept").c_str()), S_OK);

    const std::u16string l_empty = write("empty.bin", "");
    EXPECT_EQ(m_pImage->LoadFromFile(l_empty.c_str()), KZ_E_FW_CHECKSUM);
    EXPECT_EQ(m_pImage->LoadFromFile(qzplat::toUtf16(m_folder / "missing.bin").c_str()), E_FAIL);
    EXPECT_EQ(m_pImage->LoadFromFile(nullptr), E_POINTER);

    // A size that does not fit the image's 32-bit count (sparse files take no room).
    for (const uintmax_t l_size : {uintmax_t{3} << 30, uintmax_t{5} << 30}) {
        const std::string l_huge = m_folder / "huge.bin";
        { std::ofstream l_create(l_huge); }
        // The first size, 3221225472, is above the signed 32-bit maximum; the second, 5368709120,
        // would shrink to 1073741824 if cut to 32 bits. The file must exist before it can be
        // resized.
        std::filesystem::resize_file(l_huge, l_size);
        EXPECT_EQ(m_pImage->LoadFromFile(qzplat::toUtf16(l_huge).c_str()), KZ_E_FW_CHECKSUM)
            << l_size;
    }

    {
        // Refuses only requests of 1000 bytes or more, so the 5000-byte file fails for lack of
        // memory while smaller requests still succeed.
        qztest::ScopedTaskMemFailure l_failure([](size_t a_bytes) { return a_bytes >= 1000; });
        EXPECT_EQ(m_pImage->LoadFromFile(write("large.bin", std::string(5000, 'x')).c_str()),
                  E_OUTOFMEMORY);
    }
    EXPECT_EQ(bytes(), "kept");
}

TEST_F(BinaryImageTest, EmptyImageAndNullOuts) {
    EXPECT_EQ(bytes(), "");
    EXPECT_EQ(m_pImage->GetSize(nullptr), E_POINTER);
    EXPECT_EQ(m_pImage->GetData(nullptr), E_POINTER);
    EXPECT_EQ(m_pImage->GetOptionalInfo(nullptr), E_POINTER);
    // Points to itself as a recognizable value, so the check below can tell an untouched output
    // from one set to null.
    void* l_pInfo = &l_pInfo;
    EXPECT_EQ(m_pImage->GetOptionalInfo(&l_pInfo), S_FALSE);
    EXPECT_EQ(l_pInfo, &l_pInfo) << "nothing written";

    // Both identifiers yield the one image interface.
    for (const IID& l_iid : {IID_IkzSysBinaryImage, IID_IkzSysBinaryImage2, IID_IUnknown}) {
        void* l_pOut = nullptr;
        ASSERT_EQ(m_pImage->QueryInterface(l_iid, &l_pOut), S_OK);
        EXPECT_EQ(l_pOut, static_cast<IkzSysBinaryImage2*>(m_pImage));
        // Gives back the reference the lookup added; otherwise teardown would not reach 0.
        m_pImage->Release();
    }
}

} // namespace
