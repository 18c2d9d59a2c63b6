// A PE image held in memory and the walk of its resource tree. Every table,
// entry, name and data range is checked against the bytes of the file before
// it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <llvm/Object/COFF.h>
#include <llvm/Support/MemoryBuffer.h>

#include "winapi.h"

namespace winres {

// A resource type, name or language as a lookup takes it: a 16-bit number
// or a name in upper case.
struct ResourceKey {
    bool isNumber = true;
    std::uint16_t number = 0;
    std::u16string name;
};

// A resource found in an image: its data entry and its bytes in the file.
struct Resource {
    const llvm::object::coff_resource_data_entry* entry = nullptr;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

class ResourceImage {
public:
    // Takes the bytes of a PE image (PE32 or PE32+, any machine). Answers
    // nullptr and sets `error` when they are not one.
    static std::unique_ptr<ResourceImage> open(std::unique_ptr<llvm::MemoryBuffer> file,
                                               DWORD& error);

    // Looks `type`, then `name` up, and of the name's languages takes the
    // first of `languages` that it has, else its first. Answers ERROR_SUCCESS
    // and fills `out`, or the Windows error code of the failure.
    DWORD find(const ResourceKey& type, const ResourceKey& name,
               std::span<const std::uint16_t> languages, Resource& out);

private:
    enum class Lookup { found, absent, corrupt };

    ResourceImage(std::unique_ptr<llvm::MemoryBuffer> file,
                  std::unique_ptr<llvm::object::COFFObjectFile> object);

    // The bytes of the file that the image maps at `rva`, `size` of them
    // wholly within one section's data in the file; nothing otherwise.
    std::optional<std::span<const std::uint8_t>> mapRva(std::uint32_t rva,
                                                         std::uint32_t size) const;
    // The bytes from `rva` to the end of its section's data in the file.
    std::optional<std::span<const std::uint8_t>> mapRvaToSectionEnd(std::uint32_t rva) const;

    Lookup findEntry(const llvm::object::coff_resource_dir_table& table, const ResourceKey& key,
                     const llvm::object::coff_resource_dir_entry*& found);
    bool nameEquals(const llvm::object::coff_resource_dir_entry& entry, const std::u16string& name,
                    bool& corrupt);

    std::unique_ptr<llvm::MemoryBuffer> file_;
    std::unique_ptr<llvm::object::COFFObjectFile> object_;
    // The resource tree, when the image has one that starts within the file;
    // otherwise the error a lookup answers.
    std::optional<llvm::object::ResourceSectionRef> tree_;
    const std::uint8_t* treeBase_ = nullptr;
    DWORD treeError_ = ERROR_SUCCESS;
};

}  // namespace winres
