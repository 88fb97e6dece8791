ok.zep: ok.mic
