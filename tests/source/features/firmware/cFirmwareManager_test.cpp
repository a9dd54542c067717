/*
 * Checks how firmware image files are catalogued by model and version: which file names count, how
 * models are matched, how versions are ordered and which status a failed listing or opening
 * leaves. Most tests put cFirmwareManager on a fake file system whose images contain their own
 * path, so the result shows which file was picked. The folder tests use the real cFileSystem on a
 * temporary folder, and one test goes through the process-wide instance. The index is built by the
 * first query, not by the constructor, and the fake's listing count shows when it is built again.
 */
#include "source/features/firmware/cFirmwareManager.h"

#include "foundation/pxidrivertools/filesystem.h"

#include "tests/support/MemoryBinaryImage.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cFileSystem;
using nQZPXISYSEXPERT_4_0_1::cFirmwareManager;
using nQZPXISYSEXPERT_4_0_1::cVersion;
using nQZPXISYSEXPERT_4_0_1::iFileSystem;
using nQZQUOBES100::tStatus;

// Lists the paths it is given; an opened image holds the path it came from.
class FakeFileSystem : public iFileSystem {
public:
    explicit FakeFileSystem(std::vector<std::string> a_paths) : m_paths(std::move(a_paths)) {}

    void listFirmwareFiles(std::vector<std::string>& a_rPaths, tStatus* a_pStatus) override {
        // Counted before the outcome is known, so an empty listing counts as well.
        ++listings;
        if (m_paths.empty()) {
            // A positive code, so this is a warning and not an error; the tests see it as 313300.
            a_pStatus->setCode(nQzPxiDriverTools_1_0::kStatusNoMatchingFile, "vorbex", "x", 1);
        }
        // Appends to the caller's vector and does not replace it.
        a_rPaths.insert(a_rPaths.end(), m_paths.begin(), m_paths.end());
    }
    void loadImage(IkzSysBinaryImage** a_ppImage, const std::string& a_Path,
                   tStatus* a_pStatus) override {
        // The manager must not try to load an image once its status holds an error.
        EXPECT_FALSE(a_pStatus->isError());
        *a_ppImage = qztest::MemoryBinaryImage::create(a_Path);
    }

    // Atomic because the manager may be called from several threads at once.
    std::atomic<int> listings{0};

private:
    std::vector<std::string> m_paths;
};

std::vector<std::string> texts(const std::vector<cVersion>& a_versions) {
    std::vector<std::string> l_texts;
    for (const cVersion& l_version : a_versions) {
        l_texts.push_back(l_version.toString());
    }
    return l_texts;
}

// The path an opened image came from, or the status code when none was opened.
std::string opened(cFirmwareManager& a_rManager, const std::string& a_model,
                   const std::string& a_version) {
    // Starts as an invalid non-null pointer, so openImage has to clear it on failure for the null
    // check below to work.
    IkzSysBinaryImage* l_pImage = reinterpret_cast<IkzSysBinaryImage*>(1);
    tStatus l_status;
    a_rManager.openImage(&l_pImage, a_model, a_version, &l_status);
    if (l_pImage == nullptr) {
        return std::to_string(l_status.code);
    }
    EXPECT_EQ(l_status.code, 0);
    // Valid only because FakeFileSystem creates the images as MemoryBinaryImage objects; this
    // helper cannot be used with the real cFileSystem.
    auto* const l_pMemory = static_cast<qztest::MemoryBinaryImage::tObject*>(l_pImage);
    // Copied before the Release, which destroys the image.
    const std::string l_path(l_pMemory->bytes());
    EXPECT_EQ(l_pImage->Release(), 0u) << "one reference for the caller";
    return l_path;
}

struct CatalogueTest : testing::Test {
    // Replaces the files and the manager together, so a second call within a test starts with no
    // index and a listing count of 0.
    std::shared_ptr<FakeFileSystem> make(std::vector<std::string> a_paths) {
        m_pFiles = std::make_shared<FakeFileSystem>(std::move(a_paths));
        m_pManager = std::make_unique<cFirmwareManager>(m_pFiles);
        return m_pFiles;
    }
    std::vector<std::string> versions(const std::string& a_model, int32_t a_code = 0) {
        // Starts with one element, so the expected lists also prove that getVersions empties the
        // vector first.
        std::vector<cVersion> l_versions(1);
        tStatus l_status;
        m_pManager->getVersions(a_model, l_versions, &l_status);
        EXPECT_EQ(l_status.code, a_code) << a_model;
        return texts(l_versions);
    }

    std::shared_ptr<FakeFileSystem> m_pFiles;
    std::unique_ptr<cFirmwareManager> m_pManager;
};

TEST_F(CatalogueTest, EqualKeysKeepTheFirstListedFile) {
    make({"C:\\Data\\Firmware\\qz-model_12_fw_2.1.0f3.bin",
          "C:\\Data\\Firmware\\QZ Model-12_fw_2.1.0f3.bin",
          "C:\\Data\\Firmware\\QZModel12_fw_2_1_0f3.bin"});
    // Case, spaces and hyphens do not count in a model name, so the lookups by differently written
    // names meet the same entry, and the file listed first keeps it.
    EXPECT_EQ(opened(*m_pManager, "QZ Model-12", "2.1.0f3"),
              "C:\\Data\\Firmware\\qz-model_12_fw_2.1.0f3.bin");
    EXPECT_EQ(opened(*m_pManager, "qzmodel12", "2.1.0f3"),
              "C:\\Data\\Firmware\\qz-model_12_fw_2.1.0f3.bin");
    EXPECT_EQ(versions("QZ MODEL 12"), std::vector<std::string>{"2.1.0f3"});
}

TEST_F(CatalogueTest, TheVersionIsLookedUpAsItsText) {
    make({"/data/Firmware/QZ Model-12_fw_2.1.0f3.bin"});
    // Unlike the model, the version is not normalised: "2.1.0F3" differs only in case and
    // "2_1_0f3" only in its separators, yet both miss. -52005 is the code for no matching image.
    EXPECT_EQ(opened(*m_pManager, "QZ Model-12", "2.1.0F3"), "-52005");
    EXPECT_EQ(opened(*m_pManager, "QZ Model-12", "2_1_0f3"), "-52005");
    EXPECT_EQ(opened(*m_pManager, "QZ Model-12", "2.1.0f3.bin"), "-52005");
    EXPECT_EQ(opened(*m_pManager, "QZ Model-13", "2.1.0f3"), "-52005");
    EXPECT_EQ(opened(*m_pManager, "QZ Model-12", "2.1.0f3"),
              "/data/Firmware/QZ Model-12_fw_2.1.0f3.bin");
}

TEST_F(CatalogueTest, ModelAndVersionDoNotRunIntoEachOther) {
    // Joined into one text, both would be "a12.0.0f0".
    make({"F\\A1_fw_2.0.0f0.bin", "F\\A_fw_12.0.0f0.bin"});
    EXPECT_EQ(opened(*m_pManager, "A", "12.0.0f0"), "F\\A_fw_12.0.0f0.bin");
    EXPECT_EQ(opened(*m_pManager, "A1", "2.0.0f0"), "F\\A1_fw_2.0.0f0.bin");
    // Listing must keep the models apart too: "A" is a prefix of "A1" but does not pick up its
    // file.
    EXPECT_EQ(versions("A"), std::vector<std::string>{"12.0.0f0"});
    EXPECT_EQ(versions("A1"), std::vector<std::string>{"2.0.0f0"});
}

TEST_F(CatalogueTest, VersionsNewestFirstAndSkippedNames) {
    // Four of the nine paths make up the list for M. "notes.bin" has no version part, "latest" is
    // no version, the path ending in a backslash adds no entry and f16384 is dropped. For equal
    // numbers, f sorts above d. Both slash styles separate folders, so the file in "F/sub" is
    // found.
    make({"F\\M_fw_1.0.0f0.bin", "F\\M_fw_1.2.0d3.bin", "F\\notes.bin", "F\\M_fw_1.2.0f0.bin",
          "F\\x_fw_latest.bin", "F\\other_fw_9.0.0f0.bin", "F\\M_fw_1.2.0f0.bin\\",
          "F/sub/M_fw_1.1.0b2.bin", "F\\M_fw_1.0.0f16384.bin"});
    EXPECT_EQ(versions("M"),
              (std::vector<std::string>{"1.2.0f0", "1.2.0d3", "1.1.0b2", "1.0.0f0"}));
    // A model whose only file was skipped looks like an unknown one: an empty list and status 0.
    EXPECT_EQ(versions("x"), std::vector<std::string>{});
    EXPECT_EQ(versions("notes.bin"), std::vector<std::string>{});
    EXPECT_EQ(opened(*m_pManager, "M", "1.1.0b2"), "F/sub/M_fw_1.1.0b2.bin");
    EXPECT_EQ(m_pFiles->listings, 1) << "the index is built once";
}

TEST_F(CatalogueTest, AnEmptyIndexIsBuiltAgain) {
    make({});
    // The listing's warning reaches the caller of getVersions, whereas openImage reports the
    // missing image. Neither query leaves a usable index, so each lists the files again.
    EXPECT_EQ(versions("M", 313300), std::vector<std::string>{});
    EXPECT_EQ(opened(*m_pManager, "M", "1.0.0f0"), "-52005");
    EXPECT_EQ(m_pFiles->listings, 2);

    // Here the listing succeeds but yields no usable name. The status is therefore 0, yet the
    // index is still empty and is built anew for each query.
    make({"F\\notes.bin"});
    EXPECT_EQ(versions("M"), std::vector<std::string>{});
    EXPECT_EQ(versions("M"), std::vector<std::string>{});
    EXPECT_EQ(m_pFiles->listings, 2);
}

TEST_F(CatalogueTest, ArgumentsAndAHeldError) {
    make({"F\\M_fw_1.0.0f0.bin"});
    tStatus l_status;
    // The E_POINTER recorded here stays in l_status and serves as the held error for the two calls
    // below.
    m_pManager->openImage(nullptr, "M", "1.0.0f0", &l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(E_POINTER));

    // The out image is cleared, nothing else happens.
    IkzSysBinaryImage* l_pImage = reinterpret_cast<IkzSysBinaryImage*>(1);
    // Two elements that must survive: with a held error getVersions leaves the vector alone,
    // although openImage still clears its out pointer.
    std::vector<cVersion> l_versions(2);
    m_pManager->openImage(&l_pImage, "M", "1.0.0f0", &l_status);
    m_pManager->getVersions("M", l_versions, &l_status);
    EXPECT_EQ(l_pImage, nullptr);
    EXPECT_EQ(l_versions.size(), 2u);
    // The null out pointer was refused before any listing as well.
    EXPECT_EQ(m_pFiles->listings, 0);
}

TEST_F(CatalogueTest, CallsFromManyThreadsIndexOnce) {
    make({"F\\M_fw_1.0.0f0.bin", "F\\M_fw_2.0.0f0.bin"});
    std::vector<std::thread> l_threads;
    std::atomic<int> l_good{0};
    for (int l_thread = 0; l_thread < 8; ++l_thread) {
        // l_thread is captured by value because the loop goes on changing it while the threads
        // run.
        l_threads.emplace_back([&, l_thread] {
            for (int l_round = 0; l_round < 20; ++l_round) {
                if (l_thread % 2 == 0) {
                    // A true comparison adds 1, so 8 threads with 20 rounds each make 160 when
                    // every result is right.
                    l_good += opened(*m_pManager, "M", "2.0.0f0") == "F\\M_fw_2.0.0f0.bin";
                } else {
                    l_good += versions("M") == std::vector<std::string>{"2.0.0f0", "1.0.0f0"};
                }
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(l_good, 160);
    EXPECT_EQ(m_pFiles->listings, 1);
}

TEST(FirmwareMinimumTest, OnlyThePxie7682NeedsVersion18) {
    // The file list is empty, since the minimum version does not depend on the files found.
    cFirmwareManager l_manager(std::make_shared<FakeFileSystem>(std::vector<std::string>{}));
    struct tCase {
        const char* model;
        const char* minimum;
    };
    // Case, spaces, hyphens and underscores are ignored, but the rest must match as a whole:
    // "PXIe-7682" without its "QZ" gets the general minimum 0.0.0d1.
    const tCase l_cases[] = {{"QZ PXIe-7682", "18.0.0f0"}, {"qz pxie7682", "18.0.0f0"},
                             {"QZ_PXIE_7682", "18.0.0f0"}, {"QZ PXIe-7683", "0.0.0d1"},
                             {"PXIe-7682", "0.0.0d1"},     {"", "0.0.0d1"}};
    for (const tCase& l_case : l_cases) {
        cVersion l_version;
        l_manager.getMinimumVersion(l_version, l_case.model);
        EXPECT_EQ(l_version.toString(), l_case.minimum) << l_case.model;
        // The version's stored text has to agree with the text built by toString.
        EXPECT_EQ(l_version.getText(), l_case.minimum);
    }
}

// Each test runs in a process of its own, so this one is the first to ask for the data folder.
TEST(FirmwareCatalogueTest, TheProcessWideCatalogueServesTheDataFolder) {
    qztest::TempFolder l_appData;
    l_appData.write("Carvell/PXI/Firmware/QZ PXIe-1095_fw_1.0.0f0.bin", "image");
    l_appData.write("Carvell/PXI/Firmware/QZ PXIe-1095_fw_1.1.0f0.bin", "image");
    // Set before the first getInstance, because later calls return the same object.
    setenv("QZ_COMMON_APPDATA", l_appData.path().c_str(), 1);

    tStatus l_status;
    cFirmwareManager* const l_pCatalogue = cFirmwareManager::getInstance(&l_status);
    ASSERT_NE(l_pCatalogue, nullptr);
    EXPECT_EQ(cFirmwareManager::getInstance(&l_status), l_pCatalogue);
    std::vector<cVersion> l_versions;
    l_pCatalogue->getVersions("QZ PXIe-1095", l_versions, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(texts(l_versions), (std::vector<std::string>{"1.1.0f0", "1.0.0f0"}));
    unsetenv("QZ_COMMON_APPDATA");
}

// The data folder's "Firmware\" images on disk.
class FirmwareFolderTest : public testing::Test {
protected:
    // The folder ends in a backslash while the tests write their files with forward slashes, so
    // cFileSystem has to cope with both.
    void SetUp() override { s_dataFolder = m_folder.path().string() + "\\"; }

    // Static because cFileSystem is given a plain function pointer, which cannot carry the
    // fixture; the path is static for the same reason. The returned pointer stays valid until the
    // next SetUp assigns a new path.
    static const char* dataFolder(tStatus*) { return s_dataFolder.c_str(); }
    static const char* failingDataFolder(tStatus* a_pStatus) {
        a_pStatus->setCode(static_cast<int32_t>(E_FAIL), "vorbex", "paths", 1);
        return "";
    }

    static inline std::string s_dataFolder;
    qztest::TempFolder m_folder;
};

TEST_F(FirmwareFolderTest, OpensTheImageFile) {
    // The length is given so that the zero byte does not end the text: 5 + 1 + 5 = 11 bytes.
    m_folder.write("Firmware/QZ PXIe-1095_fw_1.0.0f0.bin", std::string("image\0bytes", 11));
    // The extension is matched without regard to case, so this file is listed below and the .txt
    // file is not.
    m_folder.write("Firmware/QZ PXIe-1095_fw_1.1.0f0.BIN", "upper-case extension");
    m_folder.write("Firmware/QZ PXIe-1095_fw_1.2.0f0.txt", "not an image");
    cFirmwareManager l_manager(std::make_shared<cFileSystem>(&dataFolder));

    IkzSysBinaryImage* l_pImage = nullptr;
    tStatus l_status;
    l_manager.openImage(&l_pImage, "QZ PXIe-1095", "1.0.0f0", &l_status);
    ASSERT_EQ(l_status.code, 0);
    ASSERT_NE(l_pImage, nullptr);
    BYTE* l_pData = nullptr;
    ULONG l_size = 0;
    EXPECT_EQ(l_pImage->GetData(&l_pData), S_OK);
    EXPECT_EQ(l_pImage->GetSize(&l_size), S_OK);
    // The data is read before the image is released.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(l_pData), l_size),
              std::string("image\0bytes", 11));
    EXPECT_EQ(l_pImage->Release(), 0u);

    std::vector<cVersion> l_versions;
    l_manager.getVersions("QZ PXIe-1095", l_versions, &l_status);
    EXPECT_EQ(texts(l_versions), (std::vector<std::string>{"1.1.0f0", "1.0.0f0"}));
}

TEST_F(FirmwareFolderTest, EmptyAndMissingFolders) {
    struct tCase {
        const char* name;
        cFileSystem::tDataFolderLookup lookup;
        // The codes expected from getVersions and openImage. They differ only for the empty
        // folder, where the listing gives a mere warning and openImage goes on to find no match.
        int32_t listing;
        int32_t opening;
    };
    // The order matters: the last row creates the firmware folder, which must still be missing
    // when the first row runs.
    const tCase l_cases[] = {
        {"no firmware folder", &dataFolder, -313327, -313327},
        {"no data folder", &failingDataFolder, static_cast<int32_t>(E_FAIL),
         static_cast<int32_t>(E_FAIL)},
        {"no data-folder lookup", nullptr, static_cast<int32_t>(E_NOTIMPL),
         static_cast<int32_t>(E_NOTIMPL)},
        {"empty firmware folder", &dataFolder, 313300, -52005},
    };
    for (const tCase& l_case : l_cases) {
        if (std::string(l_case.name) == "empty firmware folder") {
            std::filesystem::create_directories(m_folder.path() / "Firmware");
            m_folder.write("Firmware/notes.txt", "x");
        }
        cFirmwareManager l_manager(std::make_shared<cFileSystem>(l_case.lookup));
        std::vector<cVersion> l_versions;
        tStatus l_status;
        l_manager.getVersions("M", l_versions, &l_status);
        EXPECT_EQ(l_status.code, l_case.listing) << l_case.name;
        EXPECT_TRUE(l_versions.empty());
        IkzSysBinaryImage* l_pImage = nullptr;
        // Needed because openImage does nothing while an error from getVersions is held.
        l_status.clear();
        l_manager.openImage(&l_pImage, "M", "1.0.0f0", &l_status);
        EXPECT_EQ(l_status.code, l_case.opening) << l_case.name;
        EXPECT_EQ(l_pImage, nullptr);
    }
}

TEST_F(FirmwareFolderTest, AFileThatCannotBeLoaded) {
    m_folder.write("Firmware/E_fw_1.0.0f0.bin", "");
    // A folder with a valid image name: it must fail on loading without leaving an image behind.
    std::filesystem::create_directories(m_folder.path() / "Firmware" / "D_fw_1.0.0f0.bin");
    cFirmwareManager l_manager(std::make_shared<cFileSystem>(&dataFolder));
    for (const char* l_model : {"E", "D"}) {
        IkzSysBinaryImage* l_pImage = nullptr;
        tStatus l_status;
        l_manager.openImage(&l_pImage, l_model, "1.0.0f0", &l_status);
        EXPECT_TRUE(l_status.isError()) << l_model;
        EXPECT_EQ(l_pImage, nullptr);
    }
    IkzSysBinaryImage* l_pImage = nullptr;
    tStatus l_status;
    // Only the empty file's code is pinned down; for the folder, being an error is enough.
    l_manager.openImage(&l_pImage, "E", "1.0.0f0", &l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(KZ_E_FW_CHECKSUM)) << "an empty file";
}

} // namespace
