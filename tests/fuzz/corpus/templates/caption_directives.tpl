BEGIN TBLHSTCAPTION
; every directive once
hidden line @@NOTVISIBLE
@@ALIGNRIGHT
@@CHARSOTP(=[+2])
@{@@TABLENAME}@
@@CHARSOTU(-[+1])
@@PUTEMPTY this text is not written
@@ALIGNLEFT
@@INSCHAR<<##254 ,3>>left
@@ALIGNCENTER
@@INSCHAR<<*,5>>
END
