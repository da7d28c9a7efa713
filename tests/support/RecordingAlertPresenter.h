#pragma once

#include "platform/AlertPresenter.h"

#include <QList>

namespace sorvandel::test {

// Installed for its lifetime in place of the real alerts: records every alert and answers `answer`.
class RecordingAlertPresenter final : public AlertPresenter {
public:
    explicit RecordingAlertPresenter(int answer = 0)
        : answer(answer) {
        AlertPresenter::install(this);
    }
    ~RecordingAlertPresenter() override { AlertPresenter::install(nullptr); }
    RecordingAlertPresenter(const RecordingAlertPresenter&) = delete;
    RecordingAlertPresenter& operator=(const RecordingAlertPresenter&) = delete;

    int present(const AlertRequest& request) override {
        alerts.append(request);
        return answer;
    }

    int answer;
    QList<AlertRequest> alerts;
};

} // namespace sorvandel::test
