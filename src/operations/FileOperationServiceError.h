#pragma once

#include <QString>

#include "platform/AppError.h"

namespace sorvandel {

// The errors of the primitive operations, the executor and the copy engine. They travel as AppError
// (domain Service, serviceName "FileOperationServiceError", code = the case), so every engine call
// returns Result<T>; the description is the Japanese text shown to the user. Paths are standardized
// absolute paths; "name" below is the last path component.
namespace FileOperationServiceError {

enum class Case {
    unsupportedURL = 1,
    invalidName,
    itemNotFound,
    destinationNotDirectory,
    destinationExists,
    duplicateTransferDestination,
    cannotCopyIntoDescendant,
    cannotMoveIntoDescendant,
    operationFailed,
    cannotReplaceEnclosingItem,
    partiallyRemoved,
    replacedItemChanged,
};

QString serviceName();

AppError unsupportedURL(const QString& url);
AppError invalidName(const QString& name);
AppError itemNotFound(const QString& path);
AppError destinationNotDirectory(const QString& path);
AppError destinationExists(const QString& path);
AppError duplicateTransferDestination(const QString& path);
AppError cannotCopyIntoDescendant(const QString& source, const QString& destination);
AppError cannotMoveIntoDescendant(const QString& source, const QString& destination);
AppError operationFailed(const QString& action, const QString& item, const QString& reason);
// A replacement whose destination is the source itself or a folder holding it.
AppError cannotReplaceEnclosingItem(const QString& source, const QString& destination);
// A removal that stopped part-way after the item was stored: the complete copy stays at
// `storedLocation` (the error's path), and what could not be removed stays at `item`, or, when
// `remnantHidden`, beside it under a hidden work name.
AppError partiallyRemoved(const QString& item, const QString& storedLocation, const QString& reason,
                          bool remnantHidden = false);
// Another item stands at the destination than the one the user chose to replace.
AppError replacedItemChanged(const QString& destination);

// Whether the error is one of the cases above (optionally: that case).
bool isServiceError(const AppError& error);
bool is(const AppError& error, Case which);

// The wrapping rule: a service error passes unchanged, a cancellation too; any other error becomes
// operationFailed(action, item, its description).
AppError wrap(const AppError& error, const QString& action, const QString& item);

} // namespace FileOperationServiceError

} // namespace sorvandel
