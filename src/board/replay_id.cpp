// Replay ids: SHA-256 through EVP, so the same file twice is the same entry.
#include "board/replay_id.h"

#include <openssl/evp.h>

std::string replay_id_of(const void *bytes, size_t size)
{
   unsigned char digest[EVP_MAX_MD_SIZE];
   unsigned int length = 0;
   // Exactly 32 bytes are required, so that a non-empty id has REPLAY_ID_CHARS digits.
   if (EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
      return "";
   static const char HEX[] = "0123456789abcdef";
   std::string id;
   // High half first: the byte 0xa7 becomes "a7".
   for (unsigned int i = 0; i < length; i++) {
      id += HEX[digest[i] >> 4];
      id += HEX[digest[i] & 15];
   }
   return id;
}

// Capitals are refused because replay_id_of writes none, which leaves each digest a single
// spelling.
bool replay_id_valid(const std::string &text)
{
   if (text.size() != REPLAY_ID_CHARS)
      return false;
   for (char c : text)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
         return false;
   return true;
}
