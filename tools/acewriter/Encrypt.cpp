/*
 * Supplies encryption as a hook over a member's packed bytes.
 */
#include "Encrypt.h"

#include "codec/Crypto.h"

namespace acewriter {

PackedHook EncryptionHook(std::string password) {
    // The hook owns its copy of the password, so it can outlive the caller's string.
    return [password = std::move(password)](std::vector<uint8_t>& packed) {
        packed.resize(unace::EncryptedSize(packed.size()), 0);
        const unace::KeySchedule key(password.data(), password.size());
        unace::MemberCipher cipher(key);
        cipher.Encrypt(packed.data(), packed.size());
    };
}

void EncryptMember(Member& member, const std::string& password) {
    member.extraFlags |= kFlagEncrypted;
    // Replaces any packedHook set earlier.
    member.packedHook = EncryptionHook(password);
}

}  // namespace acewriter
