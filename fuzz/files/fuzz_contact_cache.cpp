// Bytes as a contact list cache (without a byte order mark, as 8-bit markup): load into
// a list of its own (no engine), save, load the saved file into a fresh list and save
// again. The two saves must agree: what a save writes is read back whole.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "config/program_directory.h"
#include "contacts/contact_list.h"
#include "contacts/contact_list_cache.h"
#include "fuzz_env.h"

namespace vastren::fuzzing {
namespace {

// Every element costs at least a few input bytes, so a save cannot grow beyond a
// small multiple of what was read.
constexpr size_t kGrowthFactor = 16;
constexpr size_t kGrowthSlack = 64;

t_ptr<ContactList> LoadedList() {
    ContactListOptions options;
    options.directory = Scratch().programDirectory();
    options.readSettings = [] { return ContactListSettings{}; };
    return ContactList::Create(nullptr, make_s<std::u16string>(u"1000"), std::move(options));
}

// Every contact is found under its UIN, in its place of the display order.
void ExpectConsistent(ContactList& list) {
    const auto guard = list.Lock();
    const t_ptr<BuddyList> all = list.AllContacts();
    for (int32_t i = 0; i < all->Count(); ++i) {
        const t_ptr<Buddy> contact = all->At(i);
        if (!contact || list.FindContact(contact->UinText()) != contact ||
            all->SearchOrder(*contact) != i) {
            Fail("a loaded contact cannot be found again");
        }
    }
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace
}  // namespace vastren::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vastren::SetProgramDirectory(vastren::fuzzing::Scratch().programDirectory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vastren;
    using namespace vastren::fuzzing;
    const std::string path = Scratch().programDirectory() + "1000.xml";
    const std::span<const uint8_t> input(data, size);
    size_t written = size;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        WriteBytes(path, input);
    } else {
        // Any other input is taken as 8-bit text and widened, so that mutations work on
        // the markup rather than on half code units.
        std::vector<uint8_t> wide = {0xFF, 0xFE};
        for (const uint8_t byte : input) {
            wide.push_back(byte);
            wide.push_back(0);
        }
        WriteBytes(path, wide);
        written = wide.size();
    }

    std::string firstSave;
    int32_t contacts = 0;
    int32_t groups = 0;
    {
        const t_ptr<ContactList> list = LoadedList();
        ExpectConsistent(*list);
        contacts = list->AllContacts()->Count();
        groups = list->Groups()->Count();
        list->SaveCache();
        firstSave = ReadBytes(path);
    }
    if (firstSave.size() > kGrowthFactor * written + kGrowthSlack) {
        Fail("a save is far larger than the file it was loaded from");
    }
    const t_ptr<ContactList> again = LoadedList();
    ExpectConsistent(*again);
    if (again->Groups()->Count() != groups || again->AllContacts()->Count() != contacts) {
        Fail("a saved cache reads back with other groups or contacts");
    }
    again->SaveCache();
    if (ReadBytes(path) != firstSave) {
        Fail("a saved cache does not read back as it was written");
    }
    return 0;
}
