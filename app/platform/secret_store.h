#pragma once
// The per-user protected secret store of the operating system, where the reader keeps the AI
// service key between runs: the Secret Service (GNOME Keyring, KWallet) on Linux, the Credential
// Manager on Windows, the Keychain on macOS, all through QtKeychain. Nothing is ever written in
// the clear: without a working store, storing fails and the key lives only in memory.
//
// Windows take the store from the suite state (suite_state().secret_store()); tests install
// MemorySecretStore.

#include <QString>
#include <chrono>
#include <optional>

namespace orva::gui::platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored secret; nullopt when none is stored or the store cannot be reached.
    virtual std::optional<QString> read_secret() = 0;
    // Stores `secret` in place of the previous one; nullopt on success, otherwise an Italian text
    // saying why (never containing the secret).
    virtual std::optional<QString> store_secret(const QString& secret) = 0;
};

// The system's store through QtKeychain, under `service` / `entry`. Each call waits for the store
// at most `wait` (a locked keyring asking for its password counts as unavailable after that), with
// the Qt event loop running.
class KeychainStore : public SecretStore {
public:
    explicit KeychainStore(QString service = QStringLiteral("ORVA Suite"),
                           QString entry = QStringLiteral("gemini_api_key"),
                           std::chrono::milliseconds wait = std::chrono::seconds(10));
    std::optional<QString> read_secret() override;
    std::optional<QString> store_secret(const QString& secret) override;

private:
    QString m_service;
    QString m_entry;
    std::chrono::milliseconds m_wait;
};

// In memory, for tests: holds what was stored; fails when `fail_store` is set.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> secret;
    std::optional<QString> fail_store;
    int stores = 0;

    std::optional<QString> read_secret() override { return secret; }
    std::optional<QString> store_secret(const QString& s) override {
        ++stores;
        if (fail_store) return fail_store;
        secret = s;
        return std::nullopt;
    }
};

}  // namespace orva::gui::platform
