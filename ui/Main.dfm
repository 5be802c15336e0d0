object frmMain: TfrmMain
  Left = 217
  Top = 137
  Width = 491
  Height = 396
  Caption = 'KAMPLO-IC Test 0150'
  Color = clBtnFace
  Cursor = crIBeam
  Font.Name = 'MS Sans Serif'
  Font.Height = -11
  Position = poDesktopCenter
  OnCreate = FormCreate
  OnClose = FormClose
  PixelsPerInch = 96
  TextHeight = 13
  object gbCard: TGroupBox
    Left = 8
    Top = 8
    Width = 337
    Height = 217
    Caption = 'Card R/W Block Data'
    TabOrder = 1
    object lblID: TLabel
      Left = 8
      Top = 16
      Width = 43
      Height = 13
      Caption = 'Read ID:'
    end
    object lblRead: TLabel
      Left = 8
      Top = 112
      Width = 177
      Height = 13
      AutoSize = False
      Caption = 'Read Block Data :'
    end
    object lblWrite: TLabel
      Left = 8
      Top = 160
      Width = 169
      Height = 13
      AutoSize = False
      Caption = 'Write Block Data:'
    end
    object lblBlock: TLabel
      Left = 112
      Top = 64
      Width = 105
      Height = 13
      AutoSize = False
      Caption = 'Block number (H) :'
    end
    object edID: TEdit
      Left = 8
      Top = 32
      Width = 185
      Height = 21
      TabStop = False
      Color = clSkyBlue
      ReadOnly = True
      TabOrder = 2
    end
    object edRead: TEdit
      Left = 8
      Top = 128
      Width = 321
      Height = 21
      TabStop = False
      Color = clSkyBlue
      ReadOnly = True
      TabOrder = 1
    end
    object edWrite: TEdit
      Left = 8
      Top = 176
      Width = 321
      Height = 21
      CharCase = ecUpperCase
      TabOrder = 0
      Text = '12345678'
    end
    object cmbFirst: TComboBox
      Left = 8
      Top = 80
      Width = 81
      Height = 21
      Style = csDropDownList
      ItemHeight = 13
      ItemIndex = 2
      TabOrder = 3
      Items.Strings = (
        '00'
        '01'
        '02'
        '03'
        '04'
        '05'
        '06'
        '07'
        '08'
        '09'
        '0A'
        '0B'
        '0C'
        '0D'
        '0E'
        '0F'
        '10'
        '11'
        '12'
        '13'
        '14'
        '15'
        '16'
        '17'
        '18'
        '19'
        '1A'
        '1B'
        '1C'
        '1D'
        '1E'
        '1F'
        '20'
        '21'
        '22'
        '23'
        '24'
        '25'
        '26'
        '27'
        '28'
        '29'
        '2A'
        '2B'
        '2C'
        '2D'
        '2E'
        '2F'
        '30'
        '31'
        '32'
        '33'
        '34'
        '35'
        '36'
        '37'
        '38'
        '39'
        '3A'
        '3B'
        '3C'
        '3D'
        '3E'
        '3F'
        '40')
    end
    object cmbBlock: TComboBox
      Left = 112
      Top = 80
      Width = 81
      Height = 21
      Style = csDropDownList
      ItemHeight = 13
      ItemIndex = 0
      TabOrder = 4
      Items.Strings = (
        '00'
        '01'
        '02'
        '04'
        '05'
        '06'
        '07'
        '08'
        '09'
        '0A'
        '0B'
        '0C'
        '0D'
        '0E'
        '0F')
    end
    object lblFirst: TLabel
      Left = 8
      Top = 64
      Width = 97
      Height = 13
      AutoSize = False
      Caption = 'First block (H) :'
    end
  end
  object gbCmd: TGroupBox
    Left = 352
    Top = 8
    Width = 121
    Height = 217
    Caption = 'R/W Command'
    TabOrder = 0
    object btnLink: TButton
      Left = 8
      Top = 48
      Width = 105
      Height = 33
      Caption = '&Link device'
      TabOrder = 0
      OnClick = btnLinkClick
    end
    object btnRead: TButton
      Left = 8
      Top = 120
      Width = 105
      Height = 25
      Caption = '&Read'
      Enabled = False
      TabOrder = 1
      OnClick = btnReadClick
    end
    object btnWrite: TButton
      Left = 8
      Top = 152
      Width = 105
      Height = 25
      Caption = '&Write'
      Enabled = False
      TabOrder = 2
      OnClick = btnWriteClick
    end
    object btnExit: TButton
      Left = 8
      Top = 184
      Width = 105
      Height = 25
      Caption = '&Exit'
      TabOrder = 3
      OnClick = btnExitClick
    end
    object btnCard: TButton
      Left = 8
      Top = 88
      Width = 105
      Height = 25
      Caption = '&Card'
      Enabled = False
      TabOrder = 4
      OnClick = btnCardClick
    end
    object cmbPort: TComboBox
      Left = 72
      Top = 20
      Width = 41
      Height = 21
      Style = csDropDownList
      ItemHeight = 13
      ItemIndex = 0
      TabOrder = 5
      Items.Strings = (
        '1'
        '2'
        '3'
        '4'
        '5'
        '6'
        '7'
        '8'
        '9'
        '10'
        '11'
        '12'
        '13'
        '14'
        '15'
        '16'
        '17'
        '18'
        '19'
        '20')
    end
    object lblPort: TLabel
      Left = 8
      Top = 24
      Width = 57
      Height = 17
      Alignment = taRightJustify
      AutoSize = False
      Caption = 'COM Port :'
    end
  end
  object gbState: TGroupBox
    Left = 8
    Top = 232
    Width = 465
    Height = 121
    Caption = 'R/W State:'
    TabOrder = 2
    object lstState: TListBox
      Left = 8
      Top = 16
      Width = 449
      Height = 97
      Color = clSkyBlue
      ItemHeight = 13
      TabOrder = 0
    end
  end
end
