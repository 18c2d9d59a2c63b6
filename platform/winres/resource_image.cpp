#include "resource_image.h"

#include <algorithm>
#include <array>

namespace winres {

using llvm::object::coff_resource_data_entry;
using llvm::object::coff_resource_dir_entry;
using llvm::object::coff_resource_dir_table;
using llvm::object::coff_section;
using llvm::object::COFFObjectFile;

namespace {

// The part of a section's data that the file holds: its raw data, cut to the
// section's virtual size and to the end of the file.
std::span<const std::uint8_t> sectionBytes(const coff_section& section, llvm::StringRef file) {
    const std::uint64_t start = section.PointerToRawData;
    std::uint64_t length = section.SizeOfRawData;
    if (section.VirtualSize != 0) length = std::min<std::uint64_t>(length, section.VirtualSize);
    if (start >= file.size()) return {};
    length = std::min<std::uint64_t>(length, file.size() - start);
    return {reinterpret_cast<const std::uint8_t*>(file.data()) + start,
            static_cast<std::size_t>(length)};
}

template <typename T>
bool failed(llvm::Expected<T>& value) {
    if (value) return false;
    llvm::consumeError(value.takeError());
    return true;
}

constexpr std::size_t kDirectoryTableSize = sizeof(coff_resource_dir_table);

// Whether the headers that LLVM 14's COFF reader reads before checking them
// lie within the file: the PE signature at the offset the DOS header gives,
// and the end of a PE32+ optional header (the reader checks the length of the
// shorter PE32 one). Only images are read at all, so the reader never takes
// the object-file paths.
bool headersWithinFile(llvm::StringRef file) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const std::uint64_t size = file.size();
    constexpr std::uint64_t kDosHeader = sizeof(llvm::object::dos_header);
    if (size < kDosHeader + sizeof(llvm::COFF::PEMagic) || bytes[0] != 'M' || bytes[1] != 'Z')
        return false;
    const std::uint64_t signature = llvm::support::endian::read32le(bytes + 0x3C);
    if (signature + sizeof(llvm::COFF::PEMagic) > size) return false;
    const std::uint64_t optional =
        signature + sizeof(llvm::COFF::PEMagic) + sizeof(llvm::object::coff_file_header);
    if (optional + 2 <= size &&
        llvm::support::endian::read16le(bytes + optional) == llvm::COFF::PE32Header::PE32_PLUS &&
        optional + sizeof(llvm::object::pe32plus_header) > size)
        return false;
    return true;
}

}  // namespace

ResourceImage::ResourceImage(std::unique_ptr<llvm::MemoryBuffer> file,
                             std::unique_ptr<COFFObjectFile> object)
    : file_(std::move(file)), object_(std::move(object)) {
    const llvm::object::data_directory* directory =
        object_->getDataDirectory(llvm::COFF::RESOURCE_TABLE);
    if (directory == nullptr || directory->RelativeVirtualAddress == 0) {
        treeError_ = ERROR_RESOURCE_DATA_NOT_FOUND;
        return;
    }
    // Offsets in the tree count from its root; it may take the rest of its
    // section, whatever size the data directory gives.
    const auto bytes = mapRvaToSectionEnd(directory->RelativeVirtualAddress);
    if (!bytes || bytes->size() < kDirectoryTableSize) {
        treeError_ = ERROR_BAD_EXE_FORMAT;
        return;
    }
    treeBase_ = bytes->data();
    tree_.emplace(llvm::StringRef(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::unique_ptr<ResourceImage> ResourceImage::open(std::unique_ptr<llvm::MemoryBuffer> file,
                                                   DWORD& error) {
    if (!headersWithinFile(file->getBuffer())) {
        error = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    auto object = COFFObjectFile::create(file->getMemBufferRef());
    if (failed(object)) {
        error = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    // An object file or import library parses as COFF too; only an image has
    // the DOS stub and an optional header.
    if ((*object)->getDOSHeader() == nullptr ||
        ((*object)->getPE32Header() == nullptr && (*object)->getPE32PlusHeader() == nullptr)) {
        error = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    return std::unique_ptr<ResourceImage>(new ResourceImage(std::move(file), std::move(*object)));
}

std::optional<std::span<const std::uint8_t>> ResourceImage::mapRva(std::uint32_t rva,
                                                                   std::uint32_t size) const {
    const auto rest = mapRvaToSectionEnd(rva);
    if (!rest || size > rest->size()) return std::nullopt;
    return rest->first(size);
}

std::optional<std::span<const std::uint8_t>> ResourceImage::mapRvaToSectionEnd(
    std::uint32_t rva) const {
    for (const llvm::object::SectionRef& ref : object_->sections()) {
        const coff_section* section = object_->getCOFFSection(ref);
        if (rva < section->VirtualAddress) continue;
        const std::uint64_t offset = rva - section->VirtualAddress;
        const auto bytes = sectionBytes(*section, file_->getBuffer());
        if (offset >= bytes.size()) continue;
        return bytes.subspan(static_cast<std::size_t>(offset));
    }
    return std::nullopt;
}

bool ResourceImage::nameEquals(const coff_resource_dir_entry& entry, const std::u16string& name,
                               bool& corrupt) {
    // The name's characters are read as 16-bit units in place, so they must
    // lie on an even address.
    const auto address = reinterpret_cast<std::uintptr_t>(treeBase_) +
                         entry.Identifier.getNameOffset() + sizeof(std::uint16_t);
    if (address % alignof(llvm::UTF16) != 0) {
        corrupt = true;
        return false;
    }
    auto text = tree_->getEntryNameString(entry);
    if (failed(text)) {
        corrupt = true;
        return false;
    }
    if (text->size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (llvm::support::endian::read16le(&(*text)[i]) != name[i]) return false;
    }
    return true;
}

ResourceImage::Lookup ResourceImage::findEntry(const coff_resource_dir_table& table,
                                               const ResourceKey& key,
                                               const coff_resource_dir_entry*& found) {
    const std::uint32_t count =
        static_cast<std::uint32_t>(table.NumberOfNameEntries) + table.NumberOfIDEntries;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto entry = tree_->getTableEntry(table, i);
        if (failed(entry)) return Lookup::corrupt;
        const bool named = (entry->Identifier.NameOffset >> 31) != 0;
        if (named == key.isNumber) continue;
        if (named) {
            bool corrupt = false;
            const bool equal = nameEquals(*entry, key.name, corrupt);
            if (corrupt) return Lookup::corrupt;
            if (!equal) continue;
        } else if (entry->Identifier.ID != key.number) {
            continue;
        }
        found = &*entry;
        return Lookup::found;
    }
    return Lookup::absent;
}

DWORD ResourceImage::find(const ResourceKey& type, const ResourceKey& name,
                          std::span<const std::uint16_t> languages, Resource& out) {
    if (!tree_) return treeError_;

    // The tree has three levels (type, name, language) whatever its tables
    // say, and a table may not lead back to one above it.
    std::array<std::uint32_t, 3> path{};
    auto root = tree_->getBaseTable();
    if (failed(root)) return ERROR_BAD_EXE_FORMAT;
    const coff_resource_dir_table* table = &*root;

    const std::array<const ResourceKey*, 2> keys{&type, &name};
    const std::array<DWORD, 2> absent{ERROR_RESOURCE_TYPE_NOT_FOUND,
                                      ERROR_RESOURCE_NAME_NOT_FOUND};
    for (std::size_t level = 0; level < keys.size(); ++level) {
        const coff_resource_dir_entry* entry = nullptr;
        switch (findEntry(*table, *keys[level], entry)) {
        case Lookup::corrupt: return ERROR_BAD_EXE_FORMAT;
        case Lookup::absent: return absent[level];
        case Lookup::found: break;
        }
        if (!entry->Offset.isSubDir()) return ERROR_BAD_EXE_FORMAT;
        const std::uint32_t offset = entry->Offset.value();
        if (std::find(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(level) + 1,
                      offset) != path.begin() + static_cast<std::ptrdiff_t>(level) + 1)
            return ERROR_BAD_EXE_FORMAT;
        path[level + 1] = offset;
        auto next = tree_->getEntrySubDir(*entry);
        if (failed(next)) return ERROR_BAD_EXE_FORMAT;
        table = &*next;
    }

    const coff_resource_dir_entry* language = nullptr;
    for (const std::uint16_t wanted : languages) {
        ResourceKey key;
        key.number = wanted;
        const Lookup lookup = findEntry(*table, key, language);
        if (lookup == Lookup::corrupt) return ERROR_BAD_EXE_FORMAT;
        if (lookup == Lookup::found) break;
    }
    if (language == nullptr) {
        if (static_cast<std::uint32_t>(table->NumberOfNameEntries) + table->NumberOfIDEntries == 0)
            return ERROR_RESOURCE_LANG_NOT_FOUND;
        auto first = tree_->getTableEntry(*table, 0);
        if (failed(first)) return ERROR_BAD_EXE_FORMAT;
        language = &*first;
    }
    if (language->Offset.isSubDir()) return ERROR_BAD_EXE_FORMAT;

    auto dataEntry = tree_->getEntryData(*language);
    if (failed(dataEntry)) return ERROR_BAD_EXE_FORMAT;
    const auto data = mapRva(dataEntry->DataRVA, dataEntry->DataSize);
    if (!data) return ERROR_BAD_EXE_FORMAT;

    out.entry = &*dataEntry;
    out.data = data->data();
    out.size = static_cast<std::uint32_t>(data->size());
    return ERROR_SUCCESS;
}

}  // namespace winres
