// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Login passwords are stored as Argon2id hash strings (libsodium crypto_pwhash_str), never in
// the clear. Files from before hashing hold the plain text; they are recognised and upgraded at
// the next successful login.
namespace talvane::password {

// A new hash string for `plain`; empty when hashing failed (out of memory).
QString hash(const QString& plain);
// True when `stored` is a hash string made by hash().
bool isHash(const QString& stored);
// True when `typed` matches the stored value: a hash is verified, a plain text compared as a
// whole, case-sensitive, untrimmed. An empty stored value never matches.
bool matches(const QString& stored, const QString& typed);
// True when the stored value should be replaced by a fresh hash: plain text, or a hash made
// with weaker limits than the current ones.
bool needsRehash(const QString& stored);

} // namespace talvane::password
