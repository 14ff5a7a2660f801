#include "source/save/ZipData.h"

#include <cstdio>
#include <zip.h>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"

ZipData::ZipData(const char* filePath, const char* xmlText, VyScene* ownerScene)
    : text(xmlText ? xmlText : ""), owner(ownerScene) {
    std::snprintf(path, sizeof(path), "%s", filePath ? filePath : "");
}

bool ZipData::writeFile() const {
    char fullPath[260];
    KSafeFileWriter target;
    if (!target.open(makeDataPath(path, fullPath)))
        return false;
    zipFile zip = zipOpen64(target.temporaryPath().c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    zip_fileinfo info{};
    bool written = zipOpenNewFileInZip(zip, "data.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
    written = written && zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK;
    written = zipCloseFileInZip(zip) == ZIP_OK && written;
    written = zipClose(zip, nullptr) == ZIP_OK && written;
    return written && target.commit();
}
