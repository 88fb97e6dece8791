here    db 1
        db nowhere
