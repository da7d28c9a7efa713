#pragma once

#include <QString>
#include <expected>
#include <optional>

namespace sorvandel {

// Where an error comes from. The error-sentence formatter only matches codes of the Foundation domain,
// which is the domain of file-system errors mapped from errno by fromErrno().
enum class ErrorDomain { Foundation, Posix, Service, Cancelled, Sqlite, Web };

// Whether a failing call was reading or writing: errno maps to different file-system codes for each.
enum class FileAccess { Reading, Writing };

// File-system error codes of the Foundation domain that the program chooses messages by.
namespace FoundationCode {
inline constexpr int fileNoSuchFile = 4;
inline constexpr int fileLocking = 255;
inline constexpr int fileReadUnknown = 256;
inline constexpr int fileReadNoPermission = 257;
inline constexpr int fileReadInvalidFileName = 258;
inline constexpr int fileReadCorruptFile = 259;
inline constexpr int fileReadNoSuchFile = 260;
inline constexpr int fileReadTooLarge = 263;
inline constexpr int fileWriteUnknown = 512;
inline constexpr int fileWriteNoPermission = 513;
inline constexpr int fileWriteInvalidFileName = 514;
inline constexpr int fileWriteFileExists = 516;
inline constexpr int fileWriteOutOfSpace = 640;
inline constexpr int fileWriteVolumeReadOnly = 642;
inline constexpr int userCancelled = 3072;
} // namespace FoundationCode

// A failure with enough context to log it and to show it to the user in Japanese.
// `description` is always present; `failureReason` and `recoverySuggestion` are optional finer texts.
struct AppError {
    ErrorDomain domain = ErrorDomain::Foundation;
    int code = 0;
    QString serviceName; // the service's own error enumeration, for ErrorDomain::Service
    QString path;        // the path or name concerned, empty when none
    QString description;
    std::optional<QString> failureReason;
    std::optional<QString> recoverySuggestion;
    int posixCode = 0; // the errno behind the error, 0 when none

    static AppError cancelled();
    // Maps errno to the Foundation code for the kind of access; errors without a mapping stay POSIX.
    static AppError fromErrno(int error, FileAccess access, const QString& path);
    static AppError posix(int error, const QString& path);
    static AppError foundation(int code, const QString& path, const QString& description = {});
    static AppError service(const QString& serviceName, int code, const QString& description,
                            const QString& path = {});

    bool isCancelled() const { return domain == ErrorDomain::Cancelled; }
    bool is(ErrorDomain d, int c) const { return domain == d && code == c; }
    bool isFoundation(int c) const { return is(ErrorDomain::Foundation, c); }

    friend bool operator==(const AppError&, const AppError&) = default;
};

template <class T>
using Result = std::expected<T, AppError>;

// Convenience for returning an error from a function that returns Result<T>.
inline std::unexpected<AppError> fail(AppError error) {
    return std::unexpected<AppError>(std::move(error));
}

} // namespace sorvandel
